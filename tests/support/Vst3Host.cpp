#include "support/Vst3Host.h"

#include "support/Vst3Bundle.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace murlane::test
{

using namespace Steinberg;

namespace
{
    /** dlopens each bundle once, calls its ModuleEntry and keeps its factory
        for the rest of the process (the plug-in's statics outlive instances). */
    IPluginFactory* factoryOf (const std::string& bundlePath, std::string& error)
    {
        static std::mutex lock;
        // Never destroyed, so that the factories stay referenced to the very end.
        static auto& factories = *new std::map<std::string, IPluginFactory*>();

        const std::lock_guard<std::mutex> guard (lock);

        if (auto found = factories.find (bundlePath); found != factories.end())
            return found->second;

        const auto binary = vst3BinaryInBundle (bundlePath);
        auto* handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            const char* message = dlerror();
            error = "dlopen failed: " + std::string (message != nullptr ? message : binary);
            return nullptr;
        }

        using ModuleEntryProc = bool (*) (void*);
        using GetFactoryProc = IPluginFactory*(PLUGIN_API*) ();
        auto moduleEntry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));

        if (moduleEntry == nullptr || getFactory == nullptr || ! moduleEntry (handle))
        {
            error = "ModuleEntry or GetPluginFactory is missing or failed in " + binary;
            return nullptr;
        }

        auto* factory = getFactory();

        if (factory == nullptr)
            error = "GetPluginFactory returned nothing";

        return factories[bundlePath] = factory;
    }

    bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    /** A host's stream over a block it owns: read-only, seekable, and with its
        size when asked to be sizeable. Lives on the caller's stack. */
    class BlockStream : public IBStream, public ISizeableStream
    {
    public:
        BlockStream (const void* dataIn, std::size_t sizeIn, bool sizeableIn)
            : data (static_cast<const std::uint8_t*> (dataIn)), size ((int64) sizeIn), sizeable (sizeableIn)
        {
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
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

        // Owned by the caller: counted only to keep the plug-in's smart pointers honest.
        uint32 PLUGIN_API addRef() override { return ++references; }
        uint32 PLUGIN_API release() override { return --references; }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto count = std::clamp<int64> (std::min<int64> (numBytes, size - position), 0, size);

            if (count > 0)
                std::memcpy (buffer, data + position, (std::size_t) count);

            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = (int32) count;

            return kResultOk;
        }

        tresult PLUGIN_API write (void*, int32, int32* numBytesWritten) override
        {
            if (numBytesWritten != nullptr)
                *numBytesWritten = 0;

            return kNotImplemented;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                           : size;

            if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd)
                return kInvalidArgument;

            if (pos < -base || pos > size - base)
                return kInvalidArgument;

            position = base + pos;

            if (result != nullptr)
                *result = position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return kInvalidArgument;

            *pos = position;
            return kResultTrue;
        }

        tresult PLUGIN_API getStreamSize (int64& result) override
        {
            result = size;
            return kResultTrue;
        }

        tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    private:
        const std::uint8_t* data;
        int64 size, position = 0;
        bool sizeable;
        std::atomic<uint32> references { 1 };
    };

    /** A growing stream the plug-in writes its state into. */
    class OutputStream : public IBStream
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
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

        uint32 PLUGIN_API addRef() override { return ++references; }
        uint32 PLUGIN_API release() override { return --references; }

        tresult PLUGIN_API read (void*, int32, int32* numBytesRead) override
        {
            if (numBytesRead != nullptr)
                *numBytesRead = 0;

            return kNotImplemented;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
                return kInvalidArgument;

            const auto end = position + (std::size_t) numBytes;
            bytes.resize (std::max (bytes.size(), end));
            std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);
            position = end;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                           : (int64) bytes.size();

            if (base + pos < 0)
                return kInvalidArgument;

            position = (std::size_t) (base + pos);

            if (result != nullptr)
                *result = (int64) position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return kInvalidArgument;

            *pos = (int64) position;
            return kResultTrue;
        }

        Vst3Host::Bytes bytes;

    private:
        std::size_t position = 0;
        std::atomic<uint32> references { 1 };
    };

    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;

        if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    std::uint32_t bigEndianAt (const Vst3Host::Bytes& bytes, std::size_t offset)
    {
        return (std::uint32_t) bytes[offset] << 24 | (std::uint32_t) bytes[offset + 1] << 16
            | (std::uint32_t) bytes[offset + 2] << 8 | (std::uint32_t) bytes[offset + 3];
    }

    void appendBigEndian (Vst3Host::Bytes& bytes, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((std::uint8_t) (value >> shift));
    }

    void appendLittleEndian (Vst3Host::Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    void appendText (Vst3Host::Bytes& bytes, const std::string& text) { bytes.insert (bytes.end(), text.begin(), text.end()); }

    std::uint64_t littleEndian64At (const Vst3Host::Bytes& bytes, std::size_t offset)
    {
        std::uint64_t value = 0;

        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[offset + (std::size_t) i];

        return value;
    }
}

Vst3Host::Vst3Host (const std::string& bundlePath)
{
    auto* factory = factoryOf (bundlePath, error);

    if (factory == nullptr)
        return;

    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info; // the component's category, kVstAudioEffectClass in the SDK's ivstaudioprocessor.h

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
        {
            void* created = nullptr;

            if (factory->createInstance (info.cid, Vst::IComponent_iid, &created) == kResultOk)
            {
                component = static_cast<Vst::IComponent*> (created);

                for (auto byte : info.cid)
                {
                    static const char digits[] = "0123456789ABCDEF";
                    componentClassIdHex += digits[(std::uint8_t) byte >> 4];
                    componentClassIdHex += digits[(std::uint8_t) byte & 15];
                }
            }
        }
    }

    if (component == nullptr)
    {
        error = "the factory creates no audio effect component";
        return;
    }

    componentInitialised = component->initialize (nullptr) == kResultOk;
    TUID controllerId {};

    if (! componentInitialised || component->getControllerClassId (controllerId) != kResultOk)
    {
        error = "the component does not initialise or names no controller";
        return;
    }

    void* created = nullptr;

    if (factory->createInstance (controllerId, Vst::IEditController_iid, &created) != kResultOk || created == nullptr)
    {
        error = "the factory does not create the component's controller";
        return;
    }

    controller = static_cast<Vst::IEditController*> (created);
    controllerInitialised = controller->initialize (nullptr) == kResultOk;

    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        connected = componentPoint->connect (controllerPoint) == kResultOk
            && controllerPoint->connect (componentPoint) == kResultOk;
    }

    if (componentPoint != nullptr)
        componentPoint->release();

    if (controllerPoint != nullptr)
        controllerPoint->release();

    if (! controllerInitialised || ! connected)
    {
        error = "the controller does not initialise or does not connect to the component";
        controller->release();
        controller = nullptr;
    }
}

Vst3Host::~Vst3Host()
{
    if (connected)
    {
        auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
        componentPoint->release();
        controllerPoint->release();
    }

    if (controller != nullptr)
    {
        if (controllerInitialised)
            controller->terminate();

        controller->release();
    }

    if (component != nullptr)
    {
        if (componentInitialised)
            component->terminate();

        component->release();
    }
}

int Vst3Host::setComponentState (const void* data, std::size_t size, StreamKind kind)
{
    BlockStream stream (data, size, kind == StreamKind::sizeable);
    return component->setState (&stream);
}

Vst3Host::Bytes Vst3Host::getComponentState()
{
    OutputStream stream;

    if (component->getState (&stream) != kResultOk)
        return {};

    return stream.bytes;
}

int Vst3Host::setControllerComponentState (const void* data, std::size_t size)
{
    BlockStream stream (data, size, true);
    return controller->setComponentState (&stream);
}

int Vst3Host::setControllerState (const void* data, std::size_t size)
{
    BlockStream stream (data, size, true);
    return controller->setState (&stream);
}

double Vst3Host::getControllerParameter (int index)
{
    Vst::ParameterInfo info {};

    if (index < 0 || index >= controller->getParameterCount() || controller->getParameterInfo (index, info) != kResultOk)
        return -1.0;

    return controller->getParamNormalized (info.id);
}

Vst3Host::Bytes Vst3Host::pluginBlockIn (const Bytes& state)
{
    // "VstW", header size, version, bypass; then the bank.
    constexpr std::size_t vstwSize = 16, bankSizeField = vstwSize + 156, bankChunk = vstwSize + 160;
    // After the block: an 8-byte zero, the private data, its 8-byte size and this name.
    static const std::string privateDataName = "JUCEPrivateData";
    constexpr std::size_t sizeField = 8;

    if (state.size() < bankChunk || bigEndianAt (state, 0) != 0x56737457 /* VstW */
        || bigEndianAt (state, vstwSize) != 0x43636e4b                   /* CcnK */
        || bigEndianAt (state, vstwSize + 8) != 0x46424368 /* FBCh */)
        return {};

    const auto chunkSize = (std::size_t) bigEndianAt (state, bankSizeField);

    if (chunkSize > state.size() - bankChunk)
        return {};

    Bytes chunk (state.begin() + (std::ptrdiff_t) bankChunk, state.begin() + (std::ptrdiff_t) (bankChunk + chunkSize));
    const auto nameAt = chunk.size() - std::min (chunk.size(), privateDataName.size());

    if (chunk.size() >= privateDataName.size() + 2 * sizeField
        && std::equal (privateDataName.begin(), privateDataName.end(), chunk.begin() + (std::ptrdiff_t) nameAt))
    {
        const auto privateSize = littleEndian64At (chunk, nameAt - sizeField);

        if (privateSize > nameAt - 2 * sizeField)
            return {};

        chunk.resize (nameAt - 2 * sizeField - (std::size_t) privateSize);
    }

    return chunk;
}

Vst3Host::Bytes Vst3Host::vst2ChunkBank (const Bytes& chunk, std::uint32_t uniqueId, std::uint32_t version)
{
    constexpr std::size_t headerSize = 160, reservedSize = 124;
    Bytes bank;
    appendText (bank, "CcnK");
    appendBigEndian (bank, (std::uint32_t) (headerSize - 8 + chunk.size())); // the bytes after this field
    appendText (bank, "FBCh");
    appendBigEndian (bank, 2); // format version
    appendBigEndian (bank, uniqueId);
    appendBigEndian (bank, version);
    appendBigEndian (bank, 1); // programs
    appendBigEndian (bank, 0); // current program
    bank.resize (bank.size() + reservedSize);
    appendBigEndian (bank, (std::uint32_t) chunk.size());
    bank.insert (bank.end(), chunk.begin(), chunk.end());
    return bank;
}

Vst3Host::Bytes Vst3Host::withVstwHeader (const Bytes& bank, bool bypassed)
{
    Bytes state;
    appendText (state, "VstW");
    appendBigEndian (state, 8); // the header's size after this field
    appendBigEndian (state, 1); // version
    appendBigEndian (state, bypassed ? 1 : 0);
    state.insert (state.end(), bank.begin(), bank.end());
    return state;
}

Vst3Host::Bytes Vst3Host::vst3PresetFile (const Bytes& componentState, const std::string& classIdHex)
{
    constexpr std::size_t headerSize = 48, classIdSize = 32;
    Bytes preset;
    appendText (preset, "VST3");
    appendLittleEndian (preset, 1, 4); // version
    auto classId = classIdHex;
    classId.resize (classIdSize, '0');
    appendText (preset, classId);
    appendLittleEndian (preset, headerSize + componentState.size(), 8); // where the chunk list starts
    preset.insert (preset.end(), componentState.begin(), componentState.end());
    appendText (preset, "List");
    appendLittleEndian (preset, 1, 4); // entries
    appendText (preset, "Comp");
    appendLittleEndian (preset, headerSize, 8);
    appendLittleEndian (preset, componentState.size(), 8);
    return preset;
}

} // namespace murlane::test
