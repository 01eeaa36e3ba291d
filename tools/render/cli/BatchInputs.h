#pragma once

// The inputs of a batch (--out-dir, or --measure): the file arguments, then
// the names of a list (--files-from FILE, "-" for standard input; one a
// line, or NUL-separated with --null, as find -print0 writes them; empty
// entries are passed over). Relative names are taken in the base folder
// (--base DIR, by default the working folder), as tar and rsync take theirs.
//
// Each input has a path relative to the base, made lexically normal ("a/b.wav"
// for "./a//x/../b.wav"; an absolute name inside the base counts by the part
// below it). With --files-from or --base the outputs keep that path below the
// output folder, so two take.wav in different folders do not collide, and a
// name outside the base (absolute elsewhere, or climbing out with "..") is
// refused: its output would have no place. A name given twice (also as
// "./a.wav" and "a.wav") is rendered once. The same path picks an input's
// shard (see ArchiveShards.h); without a base a name outside the working
// folder counts by its absolute path.

#include "RenderArguments.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace murlane::render
{

struct BatchInput
{
    std::string name;     // as given, byte for byte: what messages and the report name
    std::string path;     // what is opened: the name, or in the base
    std::string relative; // the lexically normal path below the base (or an absolute one, see above)
};

struct GatheredInputs
{
    std::vector<BatchInput> inputs; // those of this shard, in the order given
    int repeated = 0;               // names left out as repeats
};

/** Reads the list and resolves every name; fails, with the reason and the
    exit status, when the list cannot be read or a name cannot be placed. */
juce::Result gatherInputs (const Arguments& args, GatheredInputs& result, int& exitStatus);

/** The path made absolute in the folder (when relative) and lexically
    normal: no ".", "..", empty or trailing parts (".." at the top stays at
    the top, as the system takes it). */
std::string lexicallyNormal (const std::string& folder, const std::string& path);

} // namespace murlane::render
