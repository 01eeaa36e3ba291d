/*
 * Finds where a name leads, whether or not the file exists yet. resolvePath follows the symbolic
 * links of the last part one hop at a time with lstat and readlink, up to a limit. It then passes
 * the target's folder to canonicalFolder, which has realpath resolve the longest leading part that
 * exists and appends the remaining parts by hand, applying "." and "..". isSamePlace compares by
 * device and inode when both exist, and by that canonical text otherwise.
 */
#include "ResolvedPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace murlane::render
{

namespace
{

    // Symbolic links followed from a name to the file it means (as the kernel's limit).
    constexpr int maxSymbolicLinkHops = 40;

    std::string withoutTrailingSlashes (std::string path)
    {
        // A lone "/" is kept, so the root stays the root.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();

        return path;
    }

    std::string lastPart (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    /** The folder, resolved by the system, or nothing. */
    bool systemResolved (const std::string& folder, std::string& result)
    {
        // With a null buffer realpath allocates its result, which is released with free.
        char* real = ::realpath (folder.c_str(), nullptr);

        if (real == nullptr)
            return false;

        result = real;
        std::free (real);
        return true;
    }

} // namespace

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/")
                                                                       : path.substr (0, slash);
}

std::string canonicalFolder (const std::string& folder)
{
    // The longest leading part the system resolves, then the parts after it.
    std::vector<std::string> rest;
    std::string head = withoutTrailingSlashes (folder);
    std::string result;

    while (! systemResolved (head, result))
    {
        // Nothing resolves up to the root or ".": the folder is given back as written.
        if (head == "/" || head == "." || head.empty())
            return folder;

        // Parts are gathered last first and replayed in reverse below: if "/data" resolves to
        // "/mnt/data", then "/data/new/out" keeps {"out", "new"} and gives "/mnt/data/new/out".
        rest.push_back (lastPart (head));
        head = folderOf (head);
    }

    for (auto part = rest.rbegin(); part != rest.rend(); ++part)
    {
        if (part->empty() || *part == ".")
            continue;

        // ".." among the parts that do not exist drops the last part of what is resolved so far.
        if (*part == "..")
            result = folderOf (result);
        else
            result += (result == "/" ? "" : "/") + *part;
    }

    return result;
}

bool ResolvedPath::isSamePlace (const ResolvedPath& other) const noexcept
{
    // Both exist: device and inode match across different spellings and hard links.
    if (exists && other.exists)
        return status.st_dev == other.status.st_dev && status.st_ino == other.status.st_ino;

    return canonical == other.canonical;
}

juce::Result resolvePath (const std::string& path, ResolvedPath& resolved)
{
    std::string current = path;

    for (int hops = 0;; ++hops)
    {
        if (hops > maxSymbolicLinkHops)
            return juce::Result::fail (std::strerror (ELOOP));

        // lstat, not stat, so that a link is seen as a link and followed one hop at a time.
        if (::lstat (current.c_str(), &resolved.status) != 0)
        {
            if (errno != ENOENT)
                return juce::Result::fail (std::strerror (errno));

            resolved.exists = false;
            break;
        }

        if (! S_ISLNK (resolved.status.st_mode))
        {
            resolved.exists = true;
            break;
        }

        std::vector<char> link (PATH_MAX + 1);
        // readlink does not terminate the text, so only the returned length is used.
        const auto length = ::readlink (current.c_str(), link.data(), PATH_MAX);

        if (length < 0)
            return juce::Result::fail (std::strerror (errno));

        std::string next (link.data(), (size_t) length);
        // A relative target is taken from the link's own folder: "out/a.wav" linking to "../b.wav"
        // gives "out/../b.wav".
        current = next.empty() || next[0] == '/' ? next : folderOf (current) + "/" + next;
    }

    resolved.target = current;
    const auto name = lastPart (withoutTrailingSlashes (current));

    // A name of ".", "..", or one ending in slashes names a folder, which is resolved whole.
    if (name.empty() || name == "." || name == ".." || name == "/")
        resolved.canonical = canonicalFolder (current);
    else
        resolved.canonical = canonicalFolder (folderOf (withoutTrailingSlashes (current))) + "/" + name;

    // A name at the root gives "/" plus "/" plus the name, "//x", so one slash is dropped.
    if (resolved.canonical.rfind ("//", 0) == 0)
        resolved.canonical.erase (0, 1);

    return juce::Result::ok();
}

} // namespace murlane::render
