/*
 * Implements the progress observer. The constructor checks once whether stderr is a terminal.
 * started decides from the expected frame count and sample rate whether anything is shown at all.
 * advanced prints a percentage capped below 100, and finished prints the final 100% or closes the
 * in-place line. The calls are meant to come in the order started, advanced…, finished.
 */
#include "RenderProgress.h"
#include "tools/render/common/RenderMessages.h"

#include <cstdio>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace murlane::render
{

namespace
{

    // Inputs at least this long, in time and in frames, get a progress display.
    constexpr double progressThresholdSeconds = 300.0;
    constexpr juce::int64 progressThresholdFrames = 1 << 20;

} // namespace

Progress::Progress()
{
#if JUCE_WINDOWS
    terminal = _isatty (_fileno (stderr)) != 0;
#else
    terminal = ::isatty (::fileno (stderr)) != 0;
#endif
}

void Progress::started (std::optional<juce::int64> expectedFrames, double sampleRate)
{
    totalFrames = expectedFrames.value_or (0);
    // Both thresholds must hold. 2^20 frames at 48000 Hz is about 21.8 s, too short; 300 s at 8000
    // Hz is 2.4 million frames, long enough. An unknown frame count or a zero rate disables the
    // display.
    enabled = sampleRate > 0.0 && totalFrames >= progressThresholdFrames
        && static_cast<double> (totalFrames) / sampleRate >= progressThresholdSeconds;
}

void Progress::advanced (juce::int64 framesDone)
{
    if (! enabled)
        return;

    // A header may claim less than the file holds: 100% is kept for the end.
    const auto percent = static_cast<int> (juce::jmin ((juce::int64) 99, (framesDone * 100) / totalFrames));

    if (terminal)
    {
        if (percent != lastShown)
            std::fprintf (stderr, "\r%s: rendering %3d%%", programName, percent);
    }
    else if (percent / 25 != lastShown / 25)
    {
        std::fprintf (stderr, "%s: rendered %d%%\n", programName, percent);
    }

    lastShown = percent;
    std::fflush (stderr);
}

void Progress::finished (bool completed)
{
    if (enabled && completed)
        std::fprintf (stderr, terminal ? "\r%s: rendering 100%%\n" : "%s: rendered 100%%\n", programName);
    else if (enabled && terminal && lastShown >= 0)
        std::fputc ('\n', stderr);

    enabled = false;
}

} // namespace murlane::render
