/*
 * Builds the program's texts and one-line messages: the version and software tag, quoted names,
 * counted nouns, failures to read or write, and reasons cleaned from libsndfile. printError writes
 * a message on stderr after the program's name.
 */
#include "RenderMessages.h"

#include <cstdio>

namespace murlane::render
{

juce::String versionText()
{
    return juce::String (programName) + " " + MURLANE_RENDER_VERSION;
}

juce::String denoiseOptionText (denoise::Strength strength)
{
    return strength == denoise::Strength::strong ? "--denoise=strong" : "--denoise";
}

juce::String programText (std::optional<denoise::Strength> denoise)
{
    return denoise.has_value() ? versionText() + " " + denoiseOptionText (*denoise) : versionText();
}

void printError (const juce::String& message)
{
    // The message goes out as UTF-8 bytes, name and text in one fprintf.
    std::fprintf (stderr, "%s: %s\n", programName, message.toRawUTF8());
}

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

juce::String plural (juce::int64 count, const char* noun)
{
    // Only a count of exactly 1 takes the singular: plural (0, "file") gives "0 files".
    return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
}

juce::Result cannotReadInput (const juce::String& shownFile, const juce::String& reason)
{
    return juce::Result::fail ("cannot read input " + quoted (shownFile) + ": " + reason);
}

juce::Result cannotWriteOutput (const juce::String& shownFile, const juce::String& reason)
{
    return juce::Result::fail ("cannot write output " + quoted (shownFile) + ": " + reason);
}

juce::String sndfileReason (const char* message)
{
    const juce::String systemError ("System error : ");
    // Trimmed first so the prefix and full-stop checks see the message's own ends: "System error :
    // No such file." gives "No such file".
    auto reason = juce::String (message).trim();

    if (reason.startsWith (systemError))
        reason = reason.substring (systemError.length());

    return reason.endsWithChar ('.') ? reason.dropLastCharacters (1) : reason;
}

} // namespace murlane::render
