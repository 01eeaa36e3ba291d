/*
 * Adapts byte sources to libavformat's AVIOContext callbacks. One set reads and seeks a
 * juce::InputStream. The other reads, writes and seeks a file descriptor with pread and pwrite at
 * an offset kept in a heap DescriptorPosition, so the descriptor's own file offset never moves.
 * makeContext pairs an av_malloc buffer with a context. The deleter frees both and, recognising
 * descriptor contexts by their seek callback, deletes the DescriptorPosition they own, while a
 * stream reader owns nothing and its stream must outlive it. The file also turns FFmpeg error
 * codes into message reasons and silences FFmpeg's log once per process.
 */
#include "FfmpegIo.h"

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    // The size of each context's buffer, allocated per context in makeContext.
    constexpr int bufferSize = 1 << 16;

    //==============================================================================
    int readStream (void* opaque, std::uint8_t* buffer, int size)
    {
        auto& stream = *static_cast<juce::InputStream*> (opaque);
        const int got = stream.read (buffer, size);
        // FFmpeg takes the end as AVERROR_EOF, not 0, so a read of nothing becomes that, and a
        // failed read becomes EIO.
        return got < 0 ? AVERROR (EIO) : got == 0 ? AVERROR_EOF
                                                  : got;
    }

    std::int64_t seekStream (void* opaque, std::int64_t offset, int whence)
    {
        auto& stream = *static_cast<juce::InputStream*> (opaque);
        // AVSEEK_FORCE is a flag and not a direction, so it is removed before whence is compared
        // with the plain constants.
        whence &= ~AVSEEK_FORCE;

        // AVSEEK_SIZE asks for the size only; the position is left where it is.
        if (whence == AVSEEK_SIZE)
            return stream.getTotalLength();

        const auto target = whence == SEEK_CUR ? stream.getPosition() + offset
            : whence == SEEK_END               ? stream.getTotalLength() + offset
                                               : offset;

        if (target < 0 || ! stream.setPosition (target))
            return AVERROR (EINVAL);

        // The position actually reached is what libavformat is given back.
        return stream.getPosition();
    }

    //==============================================================================
    /** A descriptor and where the context is in its file. */
    struct DescriptorPosition
    {
        int descriptor = -1;
        // The offset the next read or write uses, shared by this context's reads, writes and
        // seeks.
        std::int64_t position = 0;
    };

    int writeDescriptor (void* opaque, std::uint8_t* buffer, int size)
    {
        auto& file = *static_cast<DescriptorPosition*> (opaque);

        for (int done = 0; done < size;)
        {
            // A write may be partial, so the loop goes on at the new offset: with 65536 bytes and
            // 40000 written, the next pwrite writes 25536 at position + 40000.
            const auto wrote = ::pwrite (file.descriptor, buffer + done, (size_t) (size - done), (off_t) file.position);

            // Interrupted by a signal before anything was written: try again.
            if (wrote < 0 && errno == EINTR)
                continue;

            // A write of zero bytes would loop forever, so it fails as EIO.
            if (wrote <= 0)
                return AVERROR (wrote < 0 ? errno : EIO);

            done += (int) wrote;
            file.position += wrote;
        }

        // Reached only once every byte is written.
        return size;
    }

    int readDescriptor (void* opaque, std::uint8_t* buffer, int size)
    {
        auto& file = *static_cast<DescriptorPosition*> (opaque);

        for (;;)
        {
            // A short read is returned as it is; libavformat asks again for more.
            const auto got = ::pread (file.descriptor, buffer, (size_t) size, (off_t) file.position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return AVERROR (errno);

            if (got == 0)
                return AVERROR_EOF;

            file.position += got;
            return (int) got;
        }
    }

    std::int64_t seekDescriptor (void* opaque, std::int64_t offset, int whence)
    {
        auto& file = *static_cast<DescriptorPosition*> (opaque);
        whence &= ~AVSEEK_FORCE;
        struct stat status
        {
        };

        // Only the size and SEEK_END need fstat: with a size of 1000, SEEK_END with offset -10
        // gives 990.
        if ((whence == AVSEEK_SIZE || whence == SEEK_END) && ::fstat (file.descriptor, &status) != 0)
            return AVERROR (errno);

        if (whence == AVSEEK_SIZE)
            return (std::int64_t) status.st_size;

        const auto target = whence == SEEK_CUR ? file.position + offset
            : whence == SEEK_END               ? (std::int64_t) status.st_size + offset
                                               : offset;

        if (target < 0)
            return AVERROR (EINVAL);

        // Only the offset moves, and it is not checked against the size, so a position past the
        // end is accepted.
        file.position = target;
        return target;
    }

    AvioContextPointer makeContext (void* opaque, bool writing, int (*read) (void*, std::uint8_t*, int),
                                    int (*write) (void*, std::uint8_t*, int), std::int64_t (*seek) (void*, std::int64_t, int))
    {
        // av_malloc, since the buffer is freed with FFmpeg's own allocator.
        auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize));

        if (buffer == nullptr)
            return nullptr;

        AvioContextPointer context (avio_alloc_context (buffer, bufferSize, writing ? 1 : 0, opaque, read, write, seek));

        // The context was not made and so does not own the buffer, which is freed here; the opaque
        // pointer stays the caller's to free.
        if (context == nullptr)
            av_free (buffer);

        return context;
    }

} // namespace

void quietenFfmpeg()
{
    static std::once_flag quietened;
    // call_once makes concurrent first calls set the level just once.
    std::call_once (quietened, [] { av_log_set_level (AV_LOG_QUIET); });
}

juce::String ffmpegReason (int errorCode)
{
    // Zeroed so the text is terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (errorCode, text, sizeof (text));
    const juce::String reason (text);
    // A trailing full stop is dropped so the reason can go in the middle of a longer message.
    return reason.endsWithChar ('.') ? reason.dropLastCharacters (1) : reason;
}

void AvioContextDeleter::operator() (AVIOContext* context) const
{
    if (context == nullptr)
        return;

    // The descriptor's position is ours (made in makeDescriptor*).
    if (context->seek == seekDescriptor)
        delete static_cast<DescriptorPosition*> (context->opaque);

    // The buffer is freed through the context's pointer before the context itself, since the
    // context holds the only pointer to it.
    av_freep (&context->buffer);
    avio_context_free (&context);
}

AvioContextPointer makeStreamReader (juce::InputStream& stream)
{
    return makeContext (&stream, false, readStream, nullptr, seekStream);
}

AvioContextPointer makeDescriptorWriter (int fileDescriptor)
{
    // From here the context owns the position and the deleter frees it; it is deleted here when no
    // context is made.
    auto* position = new DescriptorPosition { fileDescriptor, 0 };
    // The writer gets a read callback too, so what was written can be read back through the same
    // offset.
    auto context = makeContext (position, true, readDescriptor, writeDescriptor, seekDescriptor);

    if (context == nullptr)
        delete position;

    return context;
}

AvioContextPointer makeDescriptorReader (int fileDescriptor)
{
    auto* position = new DescriptorPosition { fileDescriptor, 0 };
    auto context = makeContext (position, false, readDescriptor, nullptr, seekDescriptor);

    if (context == nullptr)
        delete position;

    return context;
}

} // namespace murlane::render
