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

juce::String sndfileReason (const char* message)
{
    const juce::String systemError ("System error : ");
    auto reason = juce::String (message).trim();

    if (reason.startsWith (systemError))
        reason = reason.substring (systemError.length());

    return reason.endsWithChar ('.') ? reason.dropLastCharacters (1) : reason;
}

} // namespace murlane::render
