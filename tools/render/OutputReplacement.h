#pragma once

// The output file appears only when everything succeeded: the render goes to
// a temporary file next to the target, which is renamed into place at the
// end. The temporary is deleted on destruction unless it was renamed into
// place, and also removed when the program is interrupted.

#include <juce_core/juce_core.h>

namespace murlane::render
{

class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& targetToUse);
    ~TemporaryOutput();

    const juce::File& getFile() const noexcept { return file; }

    juce::Result commit();

private:
    void disarm();

    juce::File target, file;
    bool committed = false;
};

} // namespace murlane::render
