#include "FinishedOutput.h"
#include "tools/render/common/SndfileOpening.h"
#include "tools/render/input/ContainerHeader.h"
#include "tools/render/input/FileDescriptorStream.h"
#include "tools/render/input/HeaderBytes.h"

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

    /** A WAV or RF64 as long as its RIFF size says (the writer's are exactly
        that: bytes cut off or added show), holding the frames its header claims. */
    bool wavIsWhole (const FilePath& output, sf_count_t frames)
    {
        std::unique_ptr<FileDescriptorStream> stream;
        header::Byte start[28] = {};

        if (FileDescriptorStream::open (output, stream).failed() || ! header::readAt (*stream, 0, start, sizeof (start)))
            return false;

        // An RF64's size is in its ds64 chunk (which follows "WAVE").
        const bool rf64 = header::hasId (start, "RF64");
        const auto riffSize = rf64 ? header::littleEndian (start + 20, 8) : header::littleEndian (start + 4, 4);

        if ((! rf64 && ! header::hasId (start, "RIFF")) || (juce::int64) riffSize + 8 != stream->getTotalLength())
            return false;

        const auto container = inspectContainerHeader (*stream);
        return container.refusal.isEmpty() && container.notes.isEmpty() && container.patches.empty()
            && container.claimedFrames == std::optional<juce::int64> ((juce::int64) frames);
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
