/*
 * Turns the file arguments and a list's names into the inputs of a batch. gatherInputs reads the
 * list, then finds the base folder in both its lexical and its resolved form, and for each name
 * works out the path to open and the lexically normal path below the base. That relative path is
 * the key for refusing names outside the base, for dropping repeats when paths are kept, and for
 * picking the shard, the last filter before an input is kept.
 */
#include "BatchInputs.h"
#include "ArchiveShards.h"
#include "tools/render/common/FileBytes.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/RenderMessages.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    /** The list's bytes: of the file, or of standard input for "-". */
    juce::Result readList (const std::string& name, std::string& bytes)
    {
        return name == "-" ? readAllBytes (stdin, bytes) : readFileBytes (name, bytes);
    }

    std::vector<std::string> splitList (const std::string& bytes, char separator)
    {
        std::vector<std::string> names;

        // Empty entries are passed over: "a\n\nb\n" gives "a" and "b", and a trailing separator
        // adds nothing.
        for (size_t start = 0; start < bytes.size();)
        {
            auto end = bytes.find (separator, start);

            if (end == std::string::npos)
                end = bytes.size();

            if (end > start)
                names.push_back (bytes.substr (start, end - start));

            start = end + 1;
        }

        return names;
    }

    std::string workingFolder()
    {
        std::vector<char> buffer (PATH_MAX + 1);
        // When the working folder cannot be read, names count as if taken in "/".
        return ::getcwd (buffer.data(), buffer.size()) != nullptr ? std::string (buffer.data()) : std::string ("/");
    }

    /** The part of an absolute, lexically normal path below the folder, or nothing. */
    std::optional<std::string> below (const std::string& path, const std::string& folder)
    {
        // The prefix ends with a slash, so "/base" does not claim "/basement/a", and the folder
        // itself, with nothing below it, gives nothing; "/base/a.wav" gives "a.wav".
        const auto prefix = folder == "/" ? folder : folder + "/";

        if (path.size() > prefix.size() && path.compare (0, prefix.size(), prefix) == 0)
            return path.substr (prefix.size());

        return std::nullopt;
    }

    struct Base
    {
        std::string given;  // as given ("" for the working folder)
        std::string normal; // absolute and lexically normal
        std::string real;   // with its links resolved (names may come through either)
    };

    juce::Result findBase (const Arguments& args, const std::string& working, Base& base)
    {
        base.given = args.baseFolder;
        base.normal = lexicallyNormal (working, base.given.empty() ? std::string (".") : base.given);

        struct stat status
        {
        };

        // The failure is stat's errno, or ENOTDIR for something that exists but is not a folder.
        const int error = ::stat (base.normal.c_str(), &status) != 0 ? errno : ! S_ISDIR (status.st_mode) ? ENOTDIR
                                                                                                          : 0;

        if (error != 0)
            return juce::Result::fail ("cannot take names in the base folder " + quoted (shownText (base.given)) + ": "
                                       + juce::String (std::strerror (error)));

        // When realpath fails, real stays empty and names are matched against the lexical form
        // only.
        if (char* real = ::realpath (base.normal.c_str(), nullptr); real != nullptr)
        {
            base.real = real;
            std::free (real);
        }

        return juce::Result::ok();
    }

    juce::Result listedNames (const Arguments& args, std::vector<std::string>& names, int& exitStatus)
    {
        std::string bytes;
        const auto shown = quoted (args.filesFrom == "-" ? juce::String ("(standard input)") : FilePath (args.filesFrom).shown());

        if (const auto read = readList (args.filesFrom, bytes); read.failed())
        {
            // Only a list that cannot be read gets this status; a NUL in a line list keeps the
            // caller's usage status.
            exitStatus = exitFailure;
            return juce::Result::fail ("cannot read the list " + shown + ": " + read.getErrorMessage());
        }

        // A NUL in a list of lines is a list made for --null (find -print0):
        // read as lines, its names would be cut short.
        if (! args.nullSeparated && bytes.find ('\0') != std::string::npos)
            return juce::Result::fail ("the list " + shown + " holds NUL bytes: give --null for a NUL-separated list");

        names = splitList (bytes, args.nullSeparated ? '\0' : '\n');
        return juce::Result::ok();
    }

} // namespace

std::string lexicallyNormal (const std::string& folder, const std::string& path)
{
    const auto whole = ! path.empty() && path[0] == '/' ? path : folder + "/" + path;
    std::vector<std::string> parts;

    // Splitting on '/' drops empty parts, so doubled and trailing slashes vanish: "/home/u" with
    // "./a//x/../b.wav" keeps home, u, a and b.wav, giving "/home/u/a/b.wav".
    for (const auto& part : splitList (whole, '/'))
    {
        if (part == ".")
            continue;

        if (part == "..")
        {
            if (! parts.empty())
                parts.pop_back();

            continue;
        }

        parts.push_back (part);
    }

    std::string normal;

    for (const auto& part : parts)
        normal += "/" + part;

    return normal.empty() ? std::string ("/") : normal;
}

juce::Result gatherInputs (const Arguments& args, GatheredInputs& result, int& exitStatus)
{
    // Every early return below is a usage error unless listedNames sets another status.
    exitStatus = exitUsage;
    std::vector<std::string> names = args.files;

    if (! args.filesFrom.empty())
    {
        std::vector<std::string> listed;

        if (const auto read = listedNames (args, listed, exitStatus); read.failed())
            return read;

        names.insert (names.end(), listed.begin(), listed.end());
    }

    const auto working = workingFolder();
    Base base;

    if (const auto found = findBase (args, working, base); found.failed())
        return found;

    const bool keepPaths = args.keepsPaths();
    std::unordered_set<std::string> seen;

    for (const auto& name : names)
    {
        BatchInput input;
        input.name = name;
        // Absolute names, and every name when no base is given, are opened as given; the others
        // are joined to the base as given, so a relative base stays relative.
        input.path = name[0] == '/' || base.given.empty() ? name : FilePath (base.given).child (name).bytes();

        // Normalized against the base's absolute form, so a relative name lands inside it and an
        // absolute one stays where it is.
        const auto normal = lexicallyNormal (base.normal, name);
        auto relative = below (normal, base.normal);

        // An absolute name reached through the base's resolved links counts as below it too.
        if (! relative.has_value() && ! base.real.empty())
            relative = below (normal, base.real);

        if (! relative.has_value() && keepPaths)
            return juce::Result::fail ("input " + quoted (shownText (name)) + " is not inside the base folder "
                                       + quoted (shownText (base.normal)) + ", so its output has no place below the output folder");

        // Outside the base, which gets this far only without kept paths, the whole absolute normal
        // path is the key for the shard.
        input.relative = relative.value_or (normal);

        // Repeats are dropped before the shard filter, so repeated counts them across the whole
        // list, not only this shard; "./a.wav" and "a.wav" both give "a.wav".
        if (keepPaths && ! seen.insert (input.relative).second)
        {
            ++result.repeated;
            continue;
        }

        // Without --shard every input is kept, in the order the names came.
        if (! args.shard.has_value() || shardOf (input.relative, args.shard->count) == args.shard->index)
            result.inputs.push_back (input);
    }

    exitStatus = exitOk;
    return juce::Result::ok();
}

} // namespace murlane::render
