#pragma once

// A lossy output checked as the listener hears it: decoded from the
// descriptor it was written to (FfmpegInput, with the demuxer of its format)
// and measured, true peak included, through the loudness library's meter;
// and an earlier encode kept aside, should a later one miss by more (see
// loudness/EncodeCheck.h).

#include "FileRendering.h"
#include "tools/render/common/ScratchFile.h"
#include "tools/render/loudness/LoudnessFigures.h"
#include "tools/render/output/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace murlane::render
{

/** Decodes the file on the descriptor (not moved) and measures it; the reason on failure. */
juce::Result measureDecoded (int fileDescriptor, Container container, loudness::LoudnessFigures& figures);

class KeptEncode
{
public:
    /** Copies the file on the descriptor aside, with the master's and the decoded figures of the report. */
    juce::Result keep (int fileDescriptor, const FileRenderReport& report);

    /** Puts the kept file back onto the descriptor's, and its figures into the report. */
    juce::Result restore (int fileDescriptor, FileRenderReport& report) const;

private:
    std::unique_ptr<ScratchFile> copy;
    std::optional<loudness::LoudnessFigures> output, decoded;
};

} // namespace murlane::render
