/*
 * Reads small files whole into a string, appending to what it already holds. readFileBytes opens
 * the name's bytes with fopen and hands the stream to readAllBytes, which appends 64 KiB at a time
 * until fread gives nothing.
 */
#include "FileBytes.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace murlane::render
{

juce::Result readAllBytes (std::FILE* stream, std::string& bytes)
{
    char buffer[65536];

    for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), stream)) > 0;)
        bytes.append (buffer, got);

    // fread giving 0 means either the end or an error, and ferror tells which; errno may be 0
    // after a stream error, so EIO stands in then.
    return std::ferror (stream) ? juce::Result::fail (std::strerror (errno != 0 ? errno : EIO)) : juce::Result::ok();
}

juce::Result readFileBytes (const std::string& path, std::string& bytes)
{
    struct stat status
    {
    };

    // Folders are refused before fopen with EISDIR; a failing stat is left for fopen to report.
    if (::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode))
        return juce::Result::fail (std::strerror (EISDIR));

    std::FILE* file = std::fopen (path.c_str(), "rb");

    if (file == nullptr)
        return juce::Result::fail (std::strerror (errno));

    const auto result = readAllBytes (file, bytes);
    std::fclose (file);
    return result;
}

} // namespace murlane::render
