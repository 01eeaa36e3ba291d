#pragma once

// Where a file name leads: the file it names once the symbolic links of its
// last part are followed (which need not exist yet), and that place with
// every folder resolved, so that two names of one place compare equal
// whether the file exists or not (through "./", "..", a linked folder or a
// link to the file itself).

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>

namespace murlane::render
{

struct ResolvedPath
{
    /** The name with the links of its last part followed: the file that is
        read, replaced or made (relative links taken from their own folder). */
    std::string target;

    /** The target with its folder resolved: links, "." and ".." of the part
        that exists resolved by the system, the rest taken as written. */
    std::string canonical;

    bool exists = false;
    struct stat status
    {
    }; // of the target, when it exists

    /** The same place: the same device and inode, or (for a file yet to be
        made) the same canonical name. */
    bool isSamePlace (const ResolvedPath& other) const noexcept;
};

/** Resolves a path; fails only with the system's reason (a loop of links,
    a folder that may not be searched). */
juce::Result resolvePath (const std::string& path, ResolvedPath& resolved);

/** The folder part of a path: "." for a bare name, "/" for a name at the root. */
std::string folderOf (const std::string& path);

/** A folder with its links, "." and ".." resolved as far as it exists (the
    rest as written); the folder itself when nothing of it can be resolved. */
std::string canonicalFolder (const std::string& folder);

} // namespace murlane::render
