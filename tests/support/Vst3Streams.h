#pragma once

// The streams a VST3 host hands to a plug-in's state calls: a block the host
// owns, read-only and seekable (with its size when it is sizeable, as most
// hosts give it, or plain, read until it ends), and a growing stream the
// plug-in writes its state into. Both live on the caller's stack; their
// reference counts only keep the plug-in's smart pointers honest.

#include <pluginterfaces/base/ibstream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace murlane::test
{

class BlockStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    BlockStream (const void* data, std::size_t size, bool sizeable);
    virtual ~BlockStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& result) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kNotImplemented; }

private:
    const std::uint8_t* data;
    Steinberg::int64 size, position = 0;
    bool sizeable;
    std::atomic<Steinberg::uint32> references { 1 };
};

class OutputStream : public Steinberg::IBStream
{
public:
    OutputStream() = default;
    virtual ~OutputStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    std::vector<std::uint8_t> bytes;

private:
    std::size_t position = 0;
    std::atomic<Steinberg::uint32> references { 1 };
};

} // namespace murlane::test
