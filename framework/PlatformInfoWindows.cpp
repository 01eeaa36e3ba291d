// The platform layer on Windows: the user account and the host executable
// from the Windows interfaces themselves, UTC time from the C runtime.
#include "PlatformInfo.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace murlane::platform
{

namespace
{
    // Buffer sizes of the two Windows calls, in UTF-16 units. The user name
    // buffer is zeroed and one unit longer than the size passed, so its text
    // always ends in a zero even when the call fails or fills it.
    constexpr DWORD modulePathUnits = 516;
    constexpr DWORD userNameUnits = 256;
    constexpr DWORD userNameSizePassed = 255;
}

juce::String hostExecutablePath()
{
    wchar_t path[modulePathUnits] = {};

    // No module: the executable of the process, that is the host, not this plug-in file.
    const auto length = ::GetModuleFileNameW (nullptr, path, modulePathUnits);

    if (length == 0)
        return {};

    return juce::File (juce::String (path, static_cast<size_t> (length))).getFullPathName();
}

juce::String userName()
{
    wchar_t name[userNameUnits] = {};
    DWORD size = userNameSizePassed;
    ::GetUserNameW (name, &size);

    // The text up to the first zero: empty when the call failed.
    return juce::String (name);
}

juce::String utcTimestamp (std::time_t time)
{
    std::tm parts {};
    const __time64_t time64 = time;

    if (::_gmtime64_s (&parts, &time64) != 0)
        return {};

    // "%FT%TZ" spelt out: the C runtime of older Windows versions knows
    // neither %F nor %T. The text is the same.
    char text[30] = {};

    if (std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &parts) == 0)
        return {};

    return juce::String::fromUTF8 (text);
}

} // namespace murlane::platform
