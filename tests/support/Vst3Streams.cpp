/*
 * Implements the two IBStream objects the host hands to the plug-in. BlockStream reads a
 * caller-owned block without copying it, and can report its size through ISizeableStream.
 * OutputStream collects what the plug-in writes in a growing byte vector. Each refuses the
 * direction it does not serve with kNotImplemented. BlockStream's seek keeps its position within
 * the block, while OutputStream's may pass the end, and its next write fills the gap with zeros.
 */
#include "support/Vst3Streams.h"

#include <algorithm>
#include <cstring>

namespace murlane::test
{

using namespace Steinberg;

namespace
{
    bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }
}

// The block is not copied, so the data must outlive the stream; sizeable selects between the
// host's two StreamKind cases.
BlockStream::BlockStream (const void* dataIn, std::size_t sizeIn, bool sizeableIn)
    : data (static_cast<const std::uint8_t*> (dataIn)), size ((int64) sizeIn), sizeable (sizeableIn)
{
}

tresult PLUGIN_API BlockStream::queryInterface (const TUID iid, void** object)
{
    // ISizeableStream is offered only when sizeable, so a test can hand the plug-in a plain stream
    // that must be read until it ends.
    if (sameId (iid, FUnknown_iid) || sameId (iid, IBStream_iid))
        *object = static_cast<IBStream*> (this);
    else if (sizeable && sameId (iid, ISizeableStream_iid))
        *object = static_cast<ISizeableStream*> (this);
    else
    {
        *object = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

tresult PLUGIN_API BlockStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // count is the smaller of the request and what remains, floored at 0 so a negative numBytes
    // reads nothing. With 4 bytes left, asking for 10 reads 4; at the end it reads 0 and still
    // returns kResultOk.
    const auto count = std::clamp<int64> (std::min<int64> (numBytes, size - position), 0, size);

    if (count > 0)
        std::memcpy (buffer, data + position, (std::size_t) count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;

    return kResultOk;
}

tresult PLUGIN_API BlockStream::write (void*, int32, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr)
        *numBytesWritten = 0;

    return kNotImplemented;
}

tresult PLUGIN_API BlockStream::seek (int64 pos, int32 mode, int64* result)
{
    if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd)
        return kInvalidArgument;

    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                   : size;

    // Targets from 0 to size are accepted, the end included. In a 10-byte block, kIBSeekEnd with
    // -4 lands at 6; with 1 it is refused and the position stays.
    if (pos < -base || pos > size - base)
        return kInvalidArgument;

    position = base + pos;

    if (result != nullptr)
        *result = position;

    return kResultTrue;
}

tresult PLUGIN_API BlockStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultTrue;
}

tresult PLUGIN_API BlockStream::getStreamSize (int64& result)
{
    // Always the size given at construction, whatever the position.
    result = size;
    return kResultTrue;
}

//==============================================================================
tresult PLUGIN_API OutputStream::queryInterface (const TUID iid, void** object)
{
    if (sameId (iid, FUnknown_iid) || sameId (iid, IBStream_iid))
    {
        *object = static_cast<IBStream*> (this);
        addRef();
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API OutputStream::read (void*, int32, int32* numBytesRead)
{
    if (numBytesRead != nullptr)
        *numBytesRead = 0;

    return kNotImplemented;
}

tresult PLUGIN_API OutputStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    // A negative count, or a null buffer with bytes to copy, is refused before anything changes.
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;

    const auto end = position + (std::size_t) numBytes;
    // The vector grows to cover the write but never shrinks, so writing after a seek back
    // overwrites bytes in place.
    bytes.resize (std::max (bytes.size(), end));

    if (numBytes > 0)
        std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);

    position = end;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API OutputStream::seek (int64 pos, int32 mode, int64* result)
{
    if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd)
        return kInvalidArgument;

    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                   : (int64) bytes.size();

    // Only a negative target is refused; a target past the end is kept until the next write grows
    // the vector to it.
    if (base + pos < 0)
        return kInvalidArgument;

    position = (std::size_t) (base + pos);

    if (result != nullptr)
        *result = (int64) position;

    return kResultTrue;
}

tresult PLUGIN_API OutputStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultTrue;
}

} // namespace murlane::test
