#pragma once

// Progress of a long render on stderr: a percentage updated in place on a
// terminal, a line at every quarter otherwise. Only renders that are long in
// time and in work show it, so a tiny file (even one at a tiny sample rate,
// or whose header claims far more than it holds) prints nothing; "100%"
// appears only when the render has finished.

#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

class Progress final : public RenderObserver
{
public:
    Progress();

    void started (std::optional<juce::int64> expectedFrames, double sampleRate) override;
    void advanced (juce::int64 framesDone) override;

    /** Shows "100%" when the render completed, and ends the in-place line so
        that whatever follows starts on a new one. */
    void finished (bool completed) override;

private:
    juce::int64 totalFrames = 0;
    bool enabled = false;
    bool terminal = false;
    int lastShown = -1;
};

} // namespace murlane::render
