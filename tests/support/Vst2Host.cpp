/*
 * Loads a VST2 binary, creates its effect through VSTPluginMain and drives it through the
 * dispatcher, as a small host would. When loading fails, the constructor records an error and
 * returns before effect is assigned. The other methods dereference effect, so they belong only to
 * a host that opened. The instance is stored in the effect record's resvd1, so the static callback
 * can route plug-in calls to it; calls made while VSTPluginMain runs are routed through a
 * thread_local pointer. Each host call is counted, and automation and edit events are recorded
 * under eventLock for later reading.
 */
#include "support/Vst2Host.h"

#include "support/HostPlatform.h"

#include <algorithm>
#include <cstring>

namespace murlane::test
{

namespace
{
    using EntryPoint = AEffect* (*) (audioMasterCallback);

    /** The host being created on this thread: the plug-in may call back
        before its effect record reaches us (audioMasterVersion does). */
    thread_local Vst2Host* hostBeingOpened = nullptr;

    // Writes at most capacity - 1 characters and always ends with a zero. With a capacity of 64, a
    // longer text keeps its first 63 characters. A null destination or zero capacity writes
    // nothing.
    void copyString (void* destination, const char* text, std::size_t capacity)
    {
        if (destination == nullptr || capacity == 0)
            return;

        auto* out = static_cast<char*> (destination);
        std::strncpy (out, text, capacity - 1);
        out[capacity - 1] = 0;
    }
}

// Each failure sets error and returns before effect is assigned, so no later step runs on a
// missing record.
Vst2Host::Vst2Host (const std::string& binaryPath)
{
    auto* library = openPluginLibrary (binaryPath, error);

    if (library == nullptr)
        return;

    auto entry = exportedFunction<EntryPoint> (library, "VSTPluginMain");

    if (entry == nullptr)
    {
        error = "no VSTPluginMain in " + binaryPath;
        return;
    }

    // The plug-in may call the host from inside the entry point, before resvd1 holds this object.
    // The thread_local lets hostCallback find this instance during that call only.
    hostBeingOpened = this;
    auto* created = entry (&Vst2Host::hostCallback);
    hostBeingOpened = nullptr;

    if (created == nullptr)
    {
        error = "VSTPluginMain returned no effect";
        return;
    }

    if (created->magic != kEffectMagic)
    {
        error = "the effect record does not start with 'VstP'";
        return;
    }

    effect = created;
    // From here on, callbacks reach this object through the record rather than through the
    // thread_local.
    effect->resvd1 = reinterpret_cast<VstIntPtr> (this);

    // effOpen comes first; then the current sampleRate and blockSize members are sent, so the
    // plug-in and the host start from the same values.
    dispatch (effOpen);
    setSampleRate (sampleRate);
    setBlockSize (blockSize);
}

// A resumed plug-in is suspended before effClose, so it is not closed while still switched on.
Vst2Host::~Vst2Host()
{
    if (effect == nullptr)
        return;

    if (resumed)
        suspend();

    // effClose deletes the plug-in; nothing may touch the record afterwards.
    auto* closing = effect;
    effect = nullptr;
    closing->dispatcher (closing, effClose, 0, 0, nullptr, 0.0f);
}

// No null check: callers must only use a host whose effect was opened.
VstIntPtr Vst2Host::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

//==============================================================================
void Vst2Host::setSampleRate (double newRate)
{
    sampleRate = newRate;
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) newRate);
}

void Vst2Host::setBlockSize (int newBlockSize)
{
    blockSize = newBlockSize;
    dispatch (effSetBlockSize, 0, newBlockSize);
}

void Vst2Host::mainsChanged (bool on)
{
    // resumed changes only after the plug-in has been told, and render uses it to decide whether
    // to suspend or resume.
    dispatch (effMainsChanged, 0, on ? 1 : 0);
    resumed = on;
}

//==============================================================================
std::vector<std::uint8_t> Vst2Host::getChunk (bool programOnly)
{
    // The plug-in keeps the memory that data points to; the bytes are copied at once into the
    // returned vector. A null pointer or a non-positive size gives an empty vector.
    void* data = nullptr;
    const auto size = dispatch (effGetChunk, programOnly ? 1 : 0, 0, &data);

    if (data == nullptr || size <= 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return { bytes, bytes + size };
}

VstIntPtr Vst2Host::setChunk (const void* data, std::size_t size, bool programOnly)
{
    // Returns the plug-in's own answer. The const_cast only fits the dispatcher's void* parameter.
    return dispatch (effSetChunk, programOnly ? 1 : 0, (VstIntPtr) size, const_cast<void*> (data));
}

//==============================================================================
float Vst2Host::getParameter (int index)
{
    return effect->getParameter (effect, index);
}

void Vst2Host::setParameter (int index, float value)
{
    effect->setParameter (effect, index, value);
}

std::string Vst2Host::getString (int opcode, int index, std::size_t bufferSize)
{
    // Generous room: plug-ins often write more than the nominal length.
    std::vector<char> buffer (std::max<std::size_t> (bufferSize, 256) + 1, 0);
    dispatch (opcode, index, 0, buffer.data());
    buffer.back() = 0;
    return buffer.data();
}

std::string Vst2Host::getParameterName (int index) { return getString (effGetParamName, index, 64); }
std::string Vst2Host::getParameterDisplay (int index) { return getString (effGetParamDisplay, index, 64); }
std::string Vst2Host::getParameterLabel (int index) { return getString (effGetParamLabel, index, 64); }
std::string Vst2Host::getEffectName() { return getString (effGetEffectName, 0, 64); }
std::string Vst2Host::getVendorString() { return getString (effGetVendorString, 0, 64); }
std::string Vst2Host::getProductString() { return getString (effGetProductString, 0, 64); }
VstIntPtr Vst2Host::getVendorVersion() { return dispatch (effGetVendorVersion); }
VstIntPtr Vst2Host::getPlugCategory() { return dispatch (effGetPlugCategory); }

VstIntPtr Vst2Host::canDo (const char* what)
{
    return dispatch (effCanDo, 0, 0, const_cast<char*> (what));
}

VstIntPtr Vst2Host::vendorSpecific (int index, VstIntPtr value, void* ptr, float opt)
{
    return dispatch (effVendorSpecific, index, value, ptr, opt);
}

//==============================================================================
void Vst2Host::processReplacing (float** inputs, float** outputs, int numFrames)
{
    effect->processReplacing (effect, inputs, outputs, numFrames);
}

// Returns an empty result when the channel count differs from the plug-in's inputs, the block size
// is not positive, or the channels differ in length. Example: 1000 frames at 512 give calls of 512
// and 488 frames.
std::vector<std::vector<float>> Vst2Host::render (const std::vector<std::vector<float>>& input, int blockSizeToUse)
{
    const auto numIn = (std::size_t) effect->numInputs;
    const auto numOut = (std::size_t) effect->numOutputs;
    const auto numFrames = input.empty() ? std::size_t {} : input.front().size();

    if (input.size() != numIn || blockSizeToUse <= 0)
        return {};

    for (auto& channel : input)
        if (channel.size() != numFrames)
            return {};

    // The block size is changed only when it differs, and the plug-in is suspended first if it is
    // running.
    if (blockSizeToUse != blockSize)
    {
        // The block size may only change while the plug-in is suspended.
        if (resumed)
            suspend();

        setBlockSize (blockSizeToUse);
    }

    // render leaves the plug-in resumed, and the destructor suspends it later.
    if (! resumed)
        resume();

    auto in = input; // processReplacing takes non-const input pointers
    std::vector<std::vector<float>> out (numOut, std::vector<float> (numFrames, 0.0f));
    std::vector<float*> inPointers (numIn), outPointers (numOut);

    // Each block points into the same copied input and output buffers at offset start, so the
    // output builds up in place.
    for (std::size_t start = 0; start < numFrames; start += (std::size_t) blockSizeToUse)
    {
        const auto frames = std::min ((std::size_t) blockSizeToUse, numFrames - start);

        for (std::size_t c = 0; c < numIn; ++c)
            inPointers[c] = in[c].data() + start;

        for (std::size_t c = 0; c < numOut; ++c)
            outPointers[c] = out[c].data() + start;

        processReplacing (inPointers.data(), outPointers.data(), (int) frames);
    }

    return out;
}

//==============================================================================
std::vector<Vst2Host::HostEvent> Vst2Host::takeHostEvents()
{
    // Moving out and then clearing leaves hostEvents in a known empty state for the events that
    // follow.
    const std::lock_guard<std::mutex> guard (eventLock);
    auto taken = std::move (hostEvents);
    hostEvents.clear();
    return taken;
}

// A linear search of the per-opcode counts. An opcode never called gives 0.
int Vst2Host::countHostCalls (int opcode) const
{
    const std::lock_guard<std::mutex> guard (eventLock);

    for (auto& [code, count] : hostCallCounts)
        if (code == opcode)
            return count;

    return 0;
}

VstIntPtr Vst2Host::hostCallback (AEffect* fromEffect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // The record's resvd1 is tried first, then the instance being opened on this thread. With
    // neither, only the version query gets a non-zero answer.
    auto* host = fromEffect != nullptr ? reinterpret_cast<Vst2Host*> (fromEffect->resvd1) : nullptr;

    if (host == nullptr)
        host = hostBeingOpened;

    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;

    return host->handleHostCall (opcode, index, value, ptr, opt);
}

VstIntPtr Vst2Host::handleHostCall (int opcode, int index, VstIntPtr, void* ptr, float opt)
{
    {
        // The lock covers only the counting and recording; it is released before the answer is
        // chosen below.
        const std::lock_guard<std::mutex> guard (eventLock);

        auto counted = std::find_if (hostCallCounts.begin(), hostCallCounts.end(),
                                     [opcode] (auto& entry) { return entry.first == opcode; });

        if (counted == hostCallCounts.end())
            hostCallCounts.emplace_back (opcode, 1);
        else
            ++counted->second;

        // Only automation keeps its value. Begin-edit and end-edit are recorded with 0.0f.
        if (opcode == audioMasterAutomate)
            hostEvents.push_back ({ opcode, index, opt });
        else if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
            hostEvents.push_back ({ opcode, index, 0.0f });
    }

    switch (opcode)
    {
        case audioMasterVersion: return kVstVersion;
        // The sample rate is truncated to an integer: 44100.0 gives 44100.
        case audioMasterGetSampleRate: return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize: return blockSize;
        case audioMasterGetCurrentProcessLevel: return processLevel;
        case audioMasterGetVendorVersion: return 1;
        case audioMasterCanDo: return -1; // this host supports none of the optional features

        case audioMasterGetVendorString:
            copyString (ptr, "Murlane", 64);
            return 1;

        case audioMasterGetProductString:
            copyString (ptr, "Murlane Test Host", 64);
            return 1;

        // Automation is recorded above; everything else (time info, idle,
        // display updates, window sizing, ...) is answered with 0.
        default:
            return 0;
    }
}

} // namespace murlane::test
