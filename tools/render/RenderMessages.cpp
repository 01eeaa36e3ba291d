/*
 * Prints errors on stderr after the program name, and wraps names in single quotes.
 */
#include "RenderMessages.h"

#include <cstdio>

namespace murlane::render
{

void printError (const juce::String& message)
{
    std::fprintf (stderr, "%s: %s\n", programName, message.toRawUTF8());
}

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

} // namespace murlane::render
