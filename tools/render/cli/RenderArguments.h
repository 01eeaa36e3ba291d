#pragma once

// The command line of murlane-render: options, file arguments, usage text and
// the translation of a mode name or value into the parameter's value.

#include "framework/AudioParameterFloatTavrik.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>
#include <vector>

namespace murlane::render
{

constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;

// Files rendered at once in batch rendering, at most.
constexpr int maxJobs = 256;

enum ExitCode
{
    exitOk = 0,
    exitFailure = 1, // input, output or rendering failed
    exitUsage = 2    // bad command line
};

struct Arguments
{
    juce::String modeText { "Medium" };
    int blockSize = defaultBlockSize;

    /** Single-file rendering: the input and the output. Batch rendering: the
        inputs. Byte for byte as given (see FilePath). */
    std::vector<std::string> files;

    /** Set for batch rendering: where the outputs go. */
    std::string outputFolder;

    /** Files rendered at once in batch rendering (0: one per processor core). */
    int jobs = 0;

    /** Batch rendering replaces existing files that are not outputs of ours. */
    bool overwrite = false;

    bool showHelp = false;
    bool showVersion = false;

    bool isBatch() const noexcept { return ! outputFolder.empty(); }
};

/** The processor cores this process may run on. */
int countAvailableCores();

void printUsage (std::FILE* stream);

/** "murlane-render 1.0.0" */
void printVersion (std::FILE* stream);

/** Reads the command line; on failure the result says what is wrong with it. */
juce::Result parseArguments (int argc, char** argv, Arguments& args);

/** A mode name selects the mode's position k / (count - 1) in single
    precision; a number from 0 to 1 is taken as the normalised value itself. */
juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value);

} // namespace murlane::render
