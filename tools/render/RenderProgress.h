#pragma once

// Progress of a long render on stderr: a percentage updated in place on a
// terminal, a line at every quarter otherwise.

#include <juce_core/juce_core.h>

namespace murlane::render
{

class Progress
{
public:
    Progress (juce::int64 totalFramesToUse, double sampleRate);

    void update (juce::int64 framesDone);

    // Ends the in-place line so that whatever follows starts on a new one.
    void finish();

private:
    juce::int64 totalFrames;
    bool enabled;
    bool terminal = false;
    int lastShown = -1;
};

} // namespace murlane::render
