#pragma once

// How murlane-render talks to its user: every message is one line on stderr,
// prefixed with the program's name, and names files in single quotes.

#include "denoise/NoiseReduction.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace murlane::render
{

constexpr const char* programName = "murlane-render";

/** The program's name and version, "murlane-render 1.0.0": what --version
    prints and what the outputs carry as their software tag. */
juce::String versionText();

/** The option that asks for the noise reduction at a strength: "--denoise"
    or "--denoise=strong". */
juce::String denoiseOptionText (denoise::Strength strength);

/** What every output's software tag starts with: versionText(), and after
    it the noise reduction's option when the output went through it
    ("murlane-render 1.0.0 --denoise"). */
juce::String programText (std::optional<denoise::Strength> denoise);

/** Prints "murlane-render: <message>" as one line on stderr. */
void printError (const juce::String& message);

/** The text in single quotes, the way messages name files and arguments. */
juce::String quoted (const juce::String& text);

/** "1 noun", "2 nouns". */
juce::String plural (juce::int64 count, const char* noun);

/** The failure "cannot read input '<file>': <reason>". */
juce::Result cannotReadInput (const juce::String& shownFile, const juce::String& reason);

/** The failure "cannot write output '<file>': <reason>". */
juce::Result cannotWriteOutput (const juce::String& shownFile, const juce::String& reason);

/** A libsndfile error message as a reason in ours: without its "System
    error : " prefix and its full stop. */
juce::String sndfileReason (const char* message);

} // namespace murlane::render
