#pragma once

// A private file for the renderer's own use (standard input kept for a second
// pass, a FLAC before its tags go in, an earlier encode kept): in $TMPDIR (or /tmp), with no name
// from the start where the file system allows it (O_TMPFILE), else unlinked
// at once, so nothing is left behind whatever ends the program.

#include <juce_core/juce_core.h>

namespace murlane::render
{

class ScratchFile
{
public:
    /** Makes the file, open for reading and writing; the reason on failure. */
    static juce::Result create (std::unique_ptr<ScratchFile>& result);

    ~ScratchFile();

    int getFileDescriptor() const noexcept { return descriptor; }

    /** Makes the file at `to` a copy of the file at `from` (both read and
        written by offset: neither descriptor is moved). */
    static juce::Result copy (int from, int to);

    ScratchFile (const ScratchFile&) = delete;
    ScratchFile& operator= (const ScratchFile&) = delete;

private:
    explicit ScratchFile (int descriptorToUse) : descriptor (descriptorToUse) {}

    int descriptor;
};

} // namespace murlane::render
