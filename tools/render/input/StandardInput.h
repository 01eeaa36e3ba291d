#pragma once

// "-" as an input: the recording comes through a pipe (as with sox and
// ffmpeg). It is read to its end once, into a private file (ScratchFile),
// because the decoders seek and a render reads its input more than once
// (a loudness target takes two passes or more); each opening reads that file.

#include "FileDescriptorStream.h"
#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

/** True for the input name "-". */
bool isStandardInput (const FilePath& file);

/** Reads standard input to its end into the private file (once per process;
    later calls do nothing). Fails, saying why, when standard input is a
    terminal or cannot be read. */
juce::Result keepStandardInput();

/** The input's bytes from their start: the file of that name, or (for "-")
    the kept standard input. */
juce::Result openInputStream (const FilePath& file, std::unique_ptr<FileDescriptorStream>& stream);

} // namespace murlane::render
