/*
 * Supplies the platform layer outside Windows: the host path through JUCE, the effective user's
 * login name from the user database, and UTC time through gmtime_r and strftime.
 */
#include "PlatformInfo.h"

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace murlane::platform
{

juce::String hostExecutablePath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

juce::String userName()
{
    // sysconf gives -1 when the system sets no limit; a buffer of 16384 bytes is then tried first.
    auto bufferSize = ::sysconf (_SC_GETPW_R_SIZE_MAX);

    if (bufferSize <= 0)
        bufferSize = 16384;

    std::vector<char> buffer (static_cast<size_t> (bufferSize));

    for (;;)
    {
        passwd entry {};
        passwd* found = nullptr;
        const auto error = ::getpwuid_r (::geteuid(), &entry, buffer.data(), buffer.size(), &found);

        // The buffer doubles while entries do not fit and it is under 1 MiB; any other failure, or
        // an ERANGE past that size, returns an empty name.
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }

        if (error != 0 || found == nullptr || found->pw_name == nullptr)
            return {};

        return juce::String::fromUTF8 (found->pw_name);
    }
}

juce::String utcTimestamp (std::time_t time)
{
    std::tm parts {};

    if (::gmtime_r (&time, &parts) == nullptr)
        return {};

    char text[30] = {};

    if (std::strftime (text, sizeof (text), "%FT%TZ", &parts) == 0)
        return {};

    return juce::String::fromUTF8 (text);
}

} // namespace murlane::platform
