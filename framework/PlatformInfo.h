#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

/**
    What the settings document records about the machine it was saved on:
    the host program, the user account and the time of saving.

    Every function here may make system calls; none is meant for the audio
    thread.
*/
namespace murlane::platform
{
/** The tail of an executable's path that names the host program: the path
    is split at every slash (backslashes count as slashes, a trailing slash
    adds no piece), and the pieces from index max (n / 2, 1) to the last
    are joined with "/". Fewer than two pieces give an empty text. */
juce::String hostPathTail (const juce::String& executablePath);

/** Full path of the executable of the running process (the host, not the
    plug-in file). Empty when it cannot be found. On Windows it is what
    GetModuleFileNameW gives for the process through a buffer of 516 units. */
juce::String hostExecutablePath();

/** Name of the account the process runs as: on Windows what GetUserNameW
    gives (a zeroed buffer of 256 units, size 255 passed), elsewhere the
    login name from the user database. Empty when it cannot be found. */
juce::String userName();

/** The given time in UTC as "YYYY-MM-DDTHH:MM:SSZ". */
juce::String utcTimestamp (std::time_t time);
}
