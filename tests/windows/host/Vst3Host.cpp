/*
 * Hosts a VST3 DLL on Windows for the checks: Vst3Module loads the library, calls InitDll and
 * keeps the factory, and calls ExitDll when it is destroyed. Vst3Instance creates the component
 * and controller from that factory, initialises and connects them, and gives the controller the
 * component's state; the module must outlive every instance made from it. startProcessing must
 * come before process, and stopProcessing undoes it (the destructor also calls it). MemoryStream
 * is an IBStream over a byte vector that carries saved state in both directions. The text and
 * class ID helpers convert SDK values for comparison.
 */
#include "Vst3Host.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace winhost
{

std::wstring widen (const std::string& text)
{
    // The first call only counts the UTF-16 units; passing the byte count instead of -1 keeps the
    // terminating null out of the result.
    const int units = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), (int) text.size(), nullptr, 0);
    // For empty input or a failed conversion the count is 0 and the result is an empty string.
    std::wstring wide ((std::size_t) std::max (units, 0), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.c_str(), (int) text.size(), wide.data(), units);
    return wide;
}

std::string narrow (const std::wstring& text)
{
    // Same two-pass approach as widen: size with a null buffer, then convert into the sized
    // string.
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, text.c_str(), (int) text.size(), nullptr, 0, nullptr, nullptr);
    std::string result ((std::size_t) std::max (bytes, 0), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.c_str(), (int) text.size(), result.data(), bytes, nullptr, nullptr);
    return result;
}

std::string narrow (const char16* text)
{
    // On Windows, char16 and wchar_t are both 16-bit UTF-16 units, so the text is read up to its
    // null terminator as a wide string.
    return narrow (std::wstring (reinterpret_cast<const wchar_t*> (text)));
}

ClassId toClassId (const TUID tuid)
{
    ClassId id;
    // Copies the bytes as they lie in the TUID, with no reordering, so the ID keeps this
    // platform's layout.
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

std::string toHex (const ClassId& id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;

    // Two uppercase digits per byte, high nibble first: byte 0x4C gives "4C", so a 16-byte ID
    // gives 32 characters.
    for (auto byte : id)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}

namespace
{
    bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // Returns null when the object is null or refuses the interface; a non-null result carries the
    // reference queryInterface took, which the caller must give back with releaseAndClear.
    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;

        if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    template <typename Interface>
    void releaseAndClear (Interface*& object)
    {
        // Null is allowed, so every release path can call this without checking whether creation
        // got that far.
        if (object != nullptr)
            object->release();

        object = nullptr;
    }

    /** The changes of one parameter within a block; owned by the host. */
    class ParamValueQueue : public Vst::IParamValueQueue
    {
    public:
        // Holds one change of one parameter; it lives inside ParameterChanges for the length of a
        // single process call.
        ParamValueQueue (Vst::ParamID idToUse, double valueToUse) : id (idToUse), value (valueToUse) {}
        virtual ~ParamValueQueue() = default;

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParamValueQueue_iid))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // Reference counts are not used: the queue lives as long as the ParameterChanges that owns
        // it, and the plug-in must not keep it past the process call.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }

        // The only point is index 0, at sample offset 0, so the change applies from the start of
        // the block.
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
        {
            if (index != 0)
                return kResultFalse;

            sampleOffset = 0;
            pointValue = value;
            return kResultOk;
        }

        // The queue carries input from the host only, so adding points is refused.
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    private:
        Vst::ParamID id;
        double value;
    };

    /** The host's parameter changes for one block: one point per parameter at the block's start. */
    class ParameterChanges : public Vst::IParameterChanges
    {
    public:
        // Builds one queue per change, in the order given; the vector is not changed after this,
        // so the pointers getParameterData hands out stay valid.
        explicit ParameterChanges (const std::vector<ParameterChange>& changes)
        {
            for (auto& change : changes)
                queues.emplace_back (change.id, change.value);
        }

        virtual ~ParameterChanges() = default;

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IParameterChanges_iid))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // Like the queues, this object lives on the stack of Vst3Instance::process, so it does not
        // count references.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            // Out-of-range indices, negative ones included, give null rather than reading past the
            // vector.
            return index >= 0 && index < (int32) queues.size() ? &queues[(std::size_t) index] : nullptr;
        }

        // Only input changes are carried, so no queue can be added.
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    private:
        std::vector<ParamValueQueue> queues;
    };
} // namespace

//==============================================================================
Vst3Module::Vst3Module (const std::string& binaryPath)
{
    // Every failure below sets error and returns with factory left null, which isOpen-style checks
    // and findClass rely on.
    library = LoadLibraryW (widen (binaryPath).c_str());

    if (library == nullptr)
    {
        error = "LoadLibraryW failed with error " + std::to_string (GetLastError()) + ": " + binaryPath;
        return;
    }

    using InitProc = bool (*)();
    using FactoryProc = IPluginFactory*(PLUGIN_API*) ();

    auto initDll = exportedFunction<InitProc> (library, "InitDll");
    auto getFactory = exportedFunction<FactoryProc> (library, "GetPluginFactory");

    if (initDll == nullptr || getFactory == nullptr)
    {
        error = "InitDll or GetPluginFactory is not exported";
        return;
    }

    // InitDll runs before GetPluginFactory is called.
    if (! initDll())
    {
        error = "InitDll failed";
        return;
    }

    // The factory pointer returned here is owned by the module and released in the destructor.
    factory = getFactory();

    if (factory == nullptr)
        error = "GetPluginFactory returned nothing";
}

Vst3Module::~Vst3Module()
{
    // The factory is released before ExitDll runs, while the DLL's code is still initialised.
    releaseAndClear (factory);

    if (library != nullptr)
        if (auto exitDll = exportedFunction<bool (*)()> (library, "ExitDll"))
            exitDll();
}

ClassId Vst3Module::findClass (const char* category) const
{
    // Returns the first class whose category matches exactly; with no factory the loop does not
    // run.
    for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return toClassId (info.cid);
    }

    // No match gives a value-initialised ClassId.
    return {};
}

//==============================================================================
Vst3Instance::Vst3Instance (Vst3Module& module, const ClassId& componentClass)
{
    auto* factory = module.getFactory();
    TUID cid;
    // The ClassId bytes are copied into a TUID because createInstance takes the SDK's array type.
    std::memcpy (cid, componentClass.data(), sizeof (cid));

    if (factory == nullptr
        || factory->createInstance (cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component)) != kResultOk
        || component == nullptr)
    {
        component = nullptr;
        error = "the factory creates no component for this class";
        return;
    }

    // Initialised with no host context; on failure the component is kept so the destructor still
    // terminates and releases it.
    if (component->initialize (nullptr) != kResultOk)
    {
        error = "IComponent::initialize failed";
        return;
    }

    processor = queryFrom<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);

    TUID controllerId {};

    if (processor == nullptr || component->getControllerClassId (controllerId) != kResultOk)
    {
        error = "the component has no audio processor or no controller class";
        return;
    }

    controllerClass = toClassId (controllerId);

    // The controller is created from the ID the component reports, not from a class the caller
    // names.
    if (factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
    {
        controller = nullptr;
        error = "the factory creates no controller";
        return;
    }

    if (controller->initialize (nullptr) != kResultOk)
    {
        // A controller that failed to initialise is released at once, so the destructor neither
        // terminates nor releases it again.
        releaseAndClear (controller);
        error = "IEditController::initialize failed";
        return;
    }

    // Connected directly, as most hosts do: each side learns of the other.
    componentConnection = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerConnection = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // The controller starts from the component's state.
    MemoryStream state;

    // The controller starts from what the component holds now.
    if (component->getState (&state) == kResultOk)
    {
        // getState leaves the position at the end, so it is moved back to byte 0 before the
        // controller reads.
        state.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&state);
    }
}

Vst3Instance::~Vst3Instance()
{
    // Stops processing first, since deactivation must come before the parts are disconnected and
    // terminated.
    stopProcessing();

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    releaseAndClear (componentConnection);
    releaseAndClear (controllerConnection);

    // The controller is terminated and released before the component, the reverse of the order in
    // which they were created.
    if (controller != nullptr)
        controller->terminate();

    releaseAndClear (controller);
    releaseAndClear (processor);

    if (component != nullptr)
        component->terminate();

    releaseAndClear (component);
}

// Expects an open instance; a failed getState gives an empty vector, which the checks treat as no
// state.
std::vector<std::uint8_t> Vst3Instance::saveState()
{
    MemoryStream stream;

    if (component->getState (&stream) != kResultOk)
        return {};

    return stream.getBytes();
}

bool Vst3Instance::loadState (const std::vector<std::uint8_t>& state)
{
    // Each side reads from its own stream, so both start at byte 0 of the same bytes.
    MemoryStream forComponent (state);

    if (component->setState (&forComponent) != kResultOk)
        return false;

    // JUCE's controller reads the values from the processor and answers with
    // the SDK base class's "not implemented"; hosts ignore the answer.
    MemoryStream forController (state);
    controller->setComponentState (&forController);
    return true;
}

// Returns long long so that -1 can mean "no such title" while every 32-bit ParamID still fits; the
// first parameter with that title wins.
long long Vst3Instance::findParameter (const std::string& title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk && narrow (info.title) == title)
            return info.id;
    }

    return -1;
}

bool Vst3Instance::startProcessing (double sampleRate, int maxBlockSize)
{
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;

    // One stereo bus in and one out, set before setupProcessing as the SDK's setup order requires.
    if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultOk)
        return false;

    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = sampleRate;

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    // The buses are activated before setActive so the component starts with both of them on.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    if (component->setActive (true) != kResultOk)
        return false;

    // The flag is set before setProcessing, so stopProcessing undoes both steps even if the
    // plug-in's setProcessing answer is not kResultOk.
    processing = true;
    processor->setProcessing (true);
    return true;
}

bool Vst3Instance::process (float* const* inputs, float* const* outputs, int numFrames,
                            const std::vector<ParameterChange>& changes)
{
    // Both buses always have two channels; inputs and outputs must each point at two buffers of at
    // least numFrames samples.
    constexpr int numChannels = 2;

    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = numChannels;
    // The SDK's bus structure takes non-const pointers; the host's arrays are only passed through.
    inputBus.channelBuffers32 = const_cast<float**> (inputs);
    outputBus.numChannels = numChannels;
    outputBus.channelBuffers32 = const_cast<float**> (outputs);

    // The changes live on the stack for this call only, which is why their reference counting is
    // not used.
    ParameterChanges inputChanges (changes);

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numFrames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;

    return processor->process (data) == kResultOk;
}

void Vst3Instance::stopProcessing()
{
    // Does nothing when processing never started or has already stopped, so the destructor can
    // call it unconditionally.
    if (! processing)
        return;

    // Undoes startProcessing in reverse order: processing off, then the component inactive.
    processor->setProcessing (false);
    component->setActive (false);
    processing = false;
}

//==============================================================================
tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** object)
{
    // Hands out the IBStream pointer and takes a reference for it, as the SDK's convention
    // requires.
    if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
    {
        *object = static_cast<IBStream*> (this);
        addRef();
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // The position can lie past the end after a seek, so it is clamped to the size first;
    // "available" is then 0 rather than wrapping around.
    const auto available = bytes.size() - std::min (position, bytes.size());
    // With 10 bytes, position 8 and a request of 5, count is 2 and the position ends at 10; a
    // request of zero or less reads nothing.
    const auto count = numBytes > 0 ? std::min ((std::size_t) numBytes, available) : 0;

    if (count > 0)
        std::memcpy (buffer, bytes.data() + position, count);

    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = (int32) count;

    // A short read still answers kResultOk; the number of bytes actually read is what tells the
    // caller the end was reached.
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;

    const auto count = (std::size_t) numBytes;

    // Writing past the end grows the vector; resize fills any gap with zeros, so with size 4,
    // position 6 and 2 bytes written, the size becomes 8 and bytes 4 and 5 are zero.
    if (position + count > bytes.size())
        bytes.resize (position + count);

    if (count > 0)
        std::memcpy (bytes.data() + position, buffer, count);

    position += count;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;

    // kIBSeekSet, and any mode other than the two named here, counts from byte 0.
    if (mode == kIBSeekCur)
        base = (int64) position;
    else if (mode == kIBSeekEnd)
        base = (int64) bytes.size();

    const auto target = base + pos;

    // Only negative targets are refused; a position past the end is allowed, and read and write
    // handle it.
    if (target < 0)
        return kResultFalse;

    position = (std::size_t) target;

    if (result != nullptr)
        *result = target;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    // A null destination is refused instead of being written through.
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultOk;
}

} // namespace winhost
