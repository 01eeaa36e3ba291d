#include "FinishedOutput.h"
#include "tools/render/common/SndfileOpening.h"
#include "tools/render/input/ContainerHeader.h"
#include "tools/render/input/FileDescriptorStream.h"

#include <sndfile.h>

#include <cstring>
#include <memory>
#include <vector>

namespace murlane::render
{

namespace
{

    bool hasTag (SNDFILE* file, const std::string& tag)
    {
        const char* software = sf_get_string (file, SF_STR_SOFTWARE);

        if (software == nullptr || std::strncmp (software, tag.c_str(), tag.size()) != 0)
            return false;

        const char* rest = software + tag.size();
        return *rest == '\0' || std::strncmp (rest, " (", 2) == 0;
    }

    /** A WAV or RF64 holding exactly the frames its header claims, and nothing after them. */
    bool wavIsWhole (const FilePath& output, sf_count_t frames)
    {
        std::unique_ptr<FileDescriptorStream> stream;

        if (FileDescriptorStream::open (output, stream).failed())
            return false;

        const auto header = inspectContainerHeader (*stream);
        return header.refusal.isEmpty() && header.notes.isEmpty() && header.patches.empty()
            && header.claimedFrames == std::optional<juce::int64> ((juce::int64) frames);
    }

    /** A FLAC whose last frame decodes (a file cut short fails to seek there). */
    bool flacIsWhole (SNDFILE* file, const SF_INFO& info)
    {
        if (info.frames <= 0)
            return info.frames == 0;

        std::vector<int> frame ((size_t) info.channels);
        return sf_seek (file, info.frames - 1, SEEK_SET) == info.frames - 1 && sf_readf_int (file, frame.data(), 1) == 1;
    }

} // namespace

bool isFinishedOutput (const FilePath& output, const std::string& softwareTag)
{
    SF_INFO info {};
    SNDFILE* file = nullptr;

    {
        const std::lock_guard<std::mutex> lock (sndfileOpening());
        file = sf_open (output.c_str(), SFM_READ, &info);
    }

    if (file == nullptr)
        return false;

    const auto type = info.format & SF_FORMAT_TYPEMASK;
    bool finished = hasTag (file, softwareTag);

    if (finished && type == SF_FORMAT_FLAC)
        finished = flacIsWhole (file, info);
    else if (finished)
        finished = (type == SF_FORMAT_WAV || type == SF_FORMAT_RF64) && wavIsWhole (output, info.frames);

    sf_close (file);
    return finished;
}

} // namespace murlane::render
