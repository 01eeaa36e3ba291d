/*
 * Loads a VST3 module once per binary and keeps its factory, then builds an instance the way a
 * host does: the component, its audio processor, the controller it names, and a two-way connection
 * between them. Once all that succeeds, the controller is given the component's state so both
 * start alike. State moves through BlockStream for reading and OutputStream for saving, and
 * processing follows a fixed order: startProcessing, any number of process calls, then
 * stopProcessing, which the destructor also runs before tearing down the controller and component.
 */
#include "support/Vst3Host.h"

#include "support/HostPlatform.h"
#include "support/Vst3ParameterChanges.h"
#include "support/Vst3Streams.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <cstring>
#include <map>
#include <mutex>

namespace murlane::test
{

using namespace Steinberg;

// Copies id.size() bytes of the TUID into the byte array so class IDs can be compared and printed.
ClassId classIdOf (const TUID tuid)
{
    ClassId id;
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

std::string hexOf (const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;

    for (std::size_t i = 0; i < size; ++i)
    {
        // High nibble then low nibble, upper case: the byte 0x3C gives 3 and 12, so "3C".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }

    return text;
}

std::string vst3BinaryInBundle (const std::string& bundlePath)
{
#if defined(_WIN32)
    const std::string architecture = "x86_64-win", suffix = ".vst3";
#elif defined(__aarch64__)
    const std::string architecture = "aarch64-linux", suffix = ".so";
#else
    const std::string architecture = "x86_64-linux", suffix = ".so";
#endif
    // Either separator ends the folder part; with none, npos + 1 wraps to 0 and the whole path is
    // taken as the name.
    auto name = bundlePath.substr (bundlePath.find_last_of ("/\\") + 1);
    name = name.substr (0, name.rfind (".vst3"));
    return bundlePath + "/Contents/" + architecture + "/" + name + suffix;
}

namespace
{
    template <typename Interface>
    Interface* queryFrom (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;

        // A null object and a refused interface both give null; a non-null result carries a
        // reference the caller must release.
        if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    /** A module's entry function is called once per binary, and its factory
        kept for the rest of the process (the plug-in's statics outlive instances). */
    IPluginFactory* factoryOf (const std::string& binary, void*& library, std::string& error)
    {
        static std::mutex lock;
        // Never destroyed, so that the factories stay referenced to the very end.
        static auto& factories = *new std::map<std::string, IPluginFactory*>();

        // One lock covers both the library load and the map, so two threads cannot run the same
        // entry function twice.
        const std::lock_guard<std::mutex> guard (lock);
        // The library is opened before the cache is consulted, so the library out-parameter is set
        // for cached and new factories alike.
        library = openPluginLibrary (binary, error);

        if (library == nullptr)
            return nullptr;

        if (auto found = factories.find (binary); found != factories.end())
            return found->second;

#ifdef _WIN32
        // On Windows the entry function takes no argument; elsewhere it is passed the library
        // handle.
        auto entry = exportedFunction<bool (*)()> (library, Vst3Module::entryFunction);
        const auto entered = [&] { return entry(); };
#else
        auto entry = exportedFunction<bool (*) (void*)> (library, Vst3Module::entryFunction);
        const auto entered = [&] { return entry (library); };
#endif
        auto getFactory = exportedFunction<IPluginFactory*(PLUGIN_API*) ()> (library, "GetPluginFactory");

        if (entry == nullptr || getFactory == nullptr)
        {
            error = std::string (Vst3Module::entryFunction) + " or GetPluginFactory is not exported by " + binary;
            return nullptr;
        }

        // A failed entry is not cached, so a later call for the same binary tries again.
        if (! entered())
        {
            error = std::string (Vst3Module::entryFunction) + " failed";
            return nullptr;
        }

        auto* factory = getFactory();

        if (factory == nullptr)
            error = "GetPluginFactory returned nothing";

        // The factory is cached under its binary path, even when null, and returned.
        return factories[binary] = factory;
    }
} // namespace

//==============================================================================
Vst3Module::Vst3Module (const std::string& bundleOrBinary)
    : binary (isFolder (bundleOrBinary) ? vst3BinaryInBundle (bundleOrBinary) : bundleOrBinary)
{
    // A folder is taken as a bundle and resolved to its binary first, so the cache key is the
    // binary path.
    factory = factoryOf (binary, library, error);
}

ClassId Vst3Module::findClass (const char* category) const
{
    for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return classIdOf (info.cid);
    }

    // A default ClassId means no class of that category, or no factory.
    return {};
}

//==============================================================================
Vst3Host::Vst3Host (const std::string& bundleOrBinary)
{
    // The module object lives only for the constructor; the factory it found stays in the
    // process-wide cache.
    const Vst3Module module (bundleOrBinary);
    open (module, module.findClass (kVstAudioEffectClass));
}

Vst3Host::Vst3Host (const Vst3Module& module, const ClassId& componentClassToUse)
{
    open (module, componentClassToUse);
}

void Vst3Host::open (const Vst3Module& module, const ClassId& componentClassToUse)
{
    auto* factory = module.getFactory();
    componentClass = componentClassToUse;
    TUID cid;
    std::memcpy (cid, componentClass.data(), sizeof (cid));
    void* created = nullptr;

    if (factory == nullptr)
    {
        error = module.getError();
        return;
    }

    if (factory->createInstance (cid, Vst::IComponent_iid, &created) != kResultOk || created == nullptr)
    {
        error = "the factory creates no audio effect component";
        return;
    }

    component = static_cast<Vst::IComponent*> (created);
    // Initialisation is recorded separately so the destructor terminates only what was
    // initialised.
    componentInitialised = component->initialize (nullptr) == kResultOk;
    processor = queryFrom<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    TUID controllerId {};

    // Any failure here leaves the controller null; the component and processor stay set for the
    // destructor to release.
    if (! componentInitialised || processor == nullptr || component->getControllerClassId (controllerId) != kResultOk)
    {
        error = "the component does not initialise, has no audio processor or names no controller";
        return;
    }

    controllerClass = classIdOf (controllerId);
    created = nullptr;

    // The controller is created from the ID the component reports, not from a factory listing.
    if (factory->createInstance (controllerId, Vst::IEditController_iid, &created) != kResultOk || created == nullptr)
    {
        error = "the factory does not create the component's controller";
        return;
    }

    controller = static_cast<Vst::IEditController*> (created);
    controllerInitialised = controller->initialize (nullptr) == kResultOk;

    // Connected directly, as most hosts do: each side learns of the other.
    auto* componentPoint = queryFrom<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = queryFrom<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

    // Both directions must succeed for the pair to count as connected.
    if (componentPoint != nullptr && controllerPoint != nullptr)
        connected = componentPoint->connect (controllerPoint) == kResultOk && controllerPoint->connect (componentPoint) == kResultOk;

    if (componentPoint != nullptr)
        componentPoint->release();

    if (controllerPoint != nullptr)
        controllerPoint->release();

    // On failure the controller is terminated if needed, released and nulled, so the destructor
    // neither disconnects nor releases it again.
    if (! controllerInitialised || ! connected)
    {
        error = "the controller does not initialise or does not connect to the component";

        if (controllerInitialised)
            controller->terminate();

        controller->release();
        controller = nullptr;
        return;
    }

    // The controller starts from the component's state.
    const auto state = getComponentState();
    setControllerComponentState (state.data(), state.size());
}

Vst3Host::~Vst3Host()
{
    // Processing is stopped before anything is disconnected or terminated.
    stopProcessing();

    if (connected)
    {
        // Fresh interface pointers are queried for disconnecting, since the ones used in open were
        // released there.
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

    // The processor is a separate reference from queryInterface on the component, so it is
    // released on its own before the component.
    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        if (componentInitialised)
            component->terminate();

        component->release();
    }
}

//==============================================================================
int Vst3Host::setComponentState (const void* data, std::size_t size, StreamKind kind)
{
    // The same bytes are offered through either stream kind, chosen by StreamKind.
    BlockStream stream (data, size, kind == StreamKind::sizeable);
    return component->setState (&stream);
}

Vst3Host::Bytes Vst3Host::getComponentState()
{
    OutputStream stream;

    // A refused getState yields an empty vector rather than partial bytes.
    if (component->getState (&stream) != kResultOk)
        return {};

    return stream.bytes;
}

int Vst3Host::setControllerComponentState (const void* data, std::size_t size, StreamKind kind)
{
    BlockStream stream (data, size, kind == StreamKind::sizeable);
    return controller->setComponentState (&stream);
}

int Vst3Host::setControllerState (const void* data, std::size_t size)
{
    // Controller state always goes through the sizeable stream.
    BlockStream stream (data, size, true);
    return controller->setState (&stream);
}

bool Vst3Host::loadState (const Bytes& state, StreamKind kind)
{
    // The component must accept the state first; the controller then gets the same bytes and its
    // answer is not checked, so true means only that the component took it.
    if (setComponentState (state, kind) != kResultOk)
        return false;

    setControllerComponentState (state.data(), state.size(), kind);
    return true;
}

//==============================================================================
double Vst3Host::getControllerParameter (int index)
{
    Vst::ParameterInfo info {};

    // Returns -1 for an index out of range or unreadable parameter info, a value no normalised
    // parameter can have.
    if (index < 0 || index >= controller->getParameterCount() || controller->getParameterInfo (index, info) != kResultOk)
        return -1.0;

    return controller->getParamNormalized (info.id);
}

// Returns long long so that -1 can mean no match without colliding with any 32-bit parameter ID.
long long Vst3Host::findParameter (const std::string& title)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (controller->getParameterInfo (i, info) == kResultOk && utf8FromUtf16 (info.title) == title)
            return info.id;
    }

    return -1;
}

//==============================================================================
bool Vst3Host::startProcessing (double sampleRate, int maxBlockSize, int numChannels)
{
    // One channel gives mono, any other count stereo; input and output use the same arrangement.
    Vst::SpeakerArrangement arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;

    if (processor->setBusArrangements (&arrangement, 1, &arrangement, 1) != kResultOk)
        return false;

    // Realtime mode with 32-bit samples, matching the float buffers that process passes.
    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlockSize;
    setup.sampleRate = sampleRate;

    if (processor->setupProcessing (setup) != kResultOk)
        return false;

    // The single audio input and output buses are activated before the component is made active.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    if (component->setActive (true) != kResultOk)
        return false;

    // The flag is set before setProcessing, whose result is ignored; a failure above returns
    // early, leaving it false so stopProcessing does nothing.
    processing = true;
    processingChannels = numChannels == 1 ? 1 : 2;
    processor->setProcessing (true);
    return true;
}

bool Vst3Host::process (float* const* inputs, float* const* outputs, int numFrames, const std::vector<ParameterChange>& changes)
{
    // The channel count comes from startProcessing, so the buffers must hold that many channels of
    // numFrames samples.
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = processingChannels;
    // AudioBusBuffers takes non-const pointers; the cast lets callers pass const arrays of channel
    // pointers.
    inputBus.channelBuffers32 = const_cast<float**> (inputs);
    outputBus.numChannels = processingChannels;
    outputBus.channelBuffers32 = const_cast<float**> (outputs);

    // A fresh change list per call, so changes apply to this block only.
    ParameterChanges inputChanges;

    for (const auto& change : changes)
        inputChanges.add (change.id, change.value);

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

void Vst3Host::stopProcessing()
{
    // Repeated calls do nothing after the first; the steps run in the reverse order of
    // startProcessing.
    if (! processing)
        return;

    processor->setProcessing (false);
    component->setActive (false);
    processing = false;
}

} // namespace murlane::test
