// The rule that turns the host executable's path into the host's name in the
// settings document; the same on every platform.
#include "PlatformInfo.h"

namespace murlane::platform
{

juce::String hostPathTail (const juce::String& executablePath)
{
    const auto text = executablePath.replaceCharacter ('\\', '/');
    const auto length = text.length();

    juce::StringArray pieces;

    for (int start = 0; start < length;)
    {
        const auto slash = text.indexOfChar (start, '/');

        if (slash < 0)
        {
            pieces.add (text.substring (start));
            break;
        }

        pieces.add (text.substring (start, slash));
        start = slash + 1;
    }

    const auto count = pieces.size();

    if (count < 2)
        return {};

    const auto first = juce::jmax (count / 2, 1);
    return pieces.joinIntoString ("/", first, count - first);
}

} // namespace murlane::platform
