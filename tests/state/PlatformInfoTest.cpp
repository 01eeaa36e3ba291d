// What the settings document records about the machine it was saved on.

#include "framework/PlatformInfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace murlane::platform;

// The pieces split at either slash, and a leading slash gives an empty first piece. The expected
// tails keep the last n - n/2 of n pieces: "/usr//bin/host" has five ("", usr, "", bin, host) and
// keeps three, giving "/bin/host".
TEST (PlatformInfo, HostPathTailKeepsTheSecondHalfOfThePieces)
{
    const struct
    {
        const char* path;
        const char* tail;
    } cases[] = {
        { "C:\\Program Files\\Host\\host.exe", "Host/host.exe" },
        { "D:\\host.exe", "host.exe" },
        { "C:\\a\\b\\c\\d.exe", "b/c/d.exe" },
        { "/usr/bin/host", "bin/host" },
        { "/opt/Host/bin/host", "Host/bin/host" },
        { "/host", "host" },
        { "/usr/bin/", "usr/bin" },        // a trailing slash adds no piece
        { "/usr//bin/host", "/bin/host" }, // two slashes give an empty piece
        { "C:/mixed\\slashes/host.exe", "slashes/host.exe" },
        { "host", "" },
        { "/", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hostPathTail (juce::CharPointer_UTF8 (c.path)), juce::String (c.tail)) << c.path;
}

// Time 0 is the epoch itself, so the date and time fields are checked from their zero values.
TEST (PlatformInfo, TimestampIsUtcInIsoForm)
{
    EXPECT_EQ (utcTimestamp (0), "1970-01-01T00:00:00Z");
    EXPECT_EQ (utcTimestamp (1700000000), "2023-11-14T22:13:20Z");
}

// When the effective user has no password entry, an empty name is expected.
TEST (PlatformInfo, UserNameIsTheLoginNameOfTheEffectiveUser)
{
    const auto* entry = ::getpwuid (::geteuid());
    EXPECT_EQ (userName(), entry != nullptr ? juce::String (entry->pw_name) : juce::String());
}

// The running program is this test binary, so the path must end with its name.
TEST (PlatformInfo, HostExecutableIsTheRunningProgram)
{
    EXPECT_TRUE (hostExecutablePath().endsWith ("/murlane_state_tests"));
}
