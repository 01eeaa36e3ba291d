#pragma once

// Progress of a long render on stderr: a percentage updated in place on a
// terminal, a line at every quarter otherwise. Only renders that are long in
// time and in work show it, so a tiny file (even one at a tiny sample rate,
// or whose header claims far more than it holds) prints nothing; "100%"
// appears only when the render has finished.

#include <juce_core/juce_core.h>

namespace murlane::render
{

class Progress
{
public:
    Progress (juce::int64 expectedFrames, double sampleRate, bool wanted);

    void update (juce::int64 framesDone);

    /** Shows "100%" when the render completed, and ends the in-place line so
        that whatever follows starts on a new one. */
    void finish (bool completed);

private:
    juce::int64 totalFrames;
    bool enabled;
    bool terminal = false;
    int lastShown = -1;
};

} // namespace murlane::render
