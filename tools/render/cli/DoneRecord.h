#pragma once

// With --skip-done every output records, in its software tag, what it was
// made from: the input's size and modification time, and a digest of the
// settings that shape the output's bytes. A later run with --skip-done
// leaves an output that is complete and records the same (see
// output/FinishedOutput.h), and renders everything else again:
//
//   murlane-render 1.0.0; input 1234567 bytes, mtime 1714564800.123456789; settings 0123456789abcdef
//
// (with the noise reduction, "murlane-render 1.0.0 --denoise; input ...").
// (libsndfile adds its own version after it). The record changes the file's
// bytes, not its audio. The settings are made from the parsed command line
// in one place, recordedSettings(): the mode's value, the block size, the
// loudness target and its ceiling, and every other option given except those
// that change no output (which jobs, folders, lists, shards and reports):
// an option added later joins the record by itself. The program's version is
// part of the record too.

#include "RenderArguments.h"
#include "tools/render/common/FilePath.h"

#include <optional>
#include <string>

namespace murlane::render
{

/** The settings as text, e.g. "mode=0.222222224 block=512 target=-16/-19 true-peak=-1". */
std::string recordedSettings (const Arguments& args, float modeValue);

/** The first 8 bytes of the SHA-256 of the settings text, in hex. */
std::string settingsDigest (const std::string& settings);

/** The software tag of an output of this input, starting with program (see
    programText()); nothing when the input cannot be looked at: its render
    fails anyway. */
std::optional<std::string> doneRecord (const FilePath& input, const std::string& digest, const juce::String& program);

} // namespace murlane::render
