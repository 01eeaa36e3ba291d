#pragma once

// A small VST3 host for the tests, the Windows host-test program and the
// fuzzer: loads a built VST3 module as this platform's hosts do (through
// support/HostPlatform: dlopen and ModuleEntry on Linux, LoadLibraryW and
// InitDll on Windows; then GetPluginFactory), creates a component with its
// audio processor and its edit controller, connects them, and drives them:
// state blocks as a DAW loads a project, process calls with the host's own
// buffers and parameter changes. Plain C++ on the VST3 SDK's interface
// headers, no JUCE.
//
//     murlane::test::Vst3Host host (MURLANE_VST3_BUNDLE);
//     ASSERT_TRUE (host.isOpen()) << host.getError();
//     host.setComponentState (bytes);
//     auto saved = host.getComponentState();
//
// A module is loaded once per path and stays loaded for the rest of the
// process; every Vst3Host is one component and one controller. Use it on one
// thread (the plug-in takes it for the host's message thread).
//
// Building: the sources of murlane_vst3_host_sources (tests/support/TestHosts.cmake),
// ${CMAKE_DL_LIBS} on Linux, and the SDK folder that comes with JUCE on the include path.

#include "support/Vst3StateForms.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murlane::test
{

/** A class ID as the 16 bytes in the order they are stored. */
using ClassId = std::array<std::uint8_t, 16>;
ClassId classIdOf (const Steinberg::TUID tuid);

/** 32 upper-case hex digits, byte by byte. */
std::string hexOf (const std::uint8_t* bytes, std::size_t size);
inline std::string hexOf (const ClassId& id) { return hexOf (id.data(), id.size()); }

/** The binary inside a VST3 bundle on this platform:
    <bundle>/Contents/x86_64-linux/<name>.so or <bundle>/Contents/x86_64-win/<name>.vst3. */
std::string vst3BinaryInBundle (const std::string& bundlePath);

/** A loaded VST3 module: its binary, the entry function called once, its factory. */
class Vst3Module
{
public:
    /** The module's entry and exit functions on this platform. */
#ifdef _WIN32
    static constexpr const char* entryFunction = "InitDll";
    static constexpr const char* exitFunction = "ExitDll";
#else
    static constexpr const char* entryFunction = "ModuleEntry";
    static constexpr const char* exitFunction = "ModuleExit";
#endif

    /** A bundle, or the binary inside one. Check isOpen(). */
    explicit Vst3Module (const std::string& bundleOrBinary);

    bool isOpen() const noexcept { return factory != nullptr; }
    const std::string& getError() const noexcept { return error; }

    const std::string& getBinaryPath() const noexcept { return binary; }
    void* getLibrary() const noexcept { return library; }

    /** Owned by the module, for the rest of the process. */
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

    /** The ID of the first class of the factory in this category (all zero when none). */
    ClassId findClass (const char* category) const;

private:
    std::string binary, error;
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

class Vst3Host
{
public:
    using Bytes = murlane::test::Bytes;

    /** How the host's stream presents a block: with its size (ISizeableStream,
        as most hosts do), or as a plain stream that is read until it ends. */
    enum class StreamKind
    {
        sizeable,
        plain
    };

    /** A change of one parameter at the first sample of the next block. */
    struct ParameterChange
    {
        Steinberg::Vst::ParamID id;
        double value;
    };

    /** The first audio module class of a bundle (or binary): creates and
        initialises the component and its controller, connects them and
        gives the controller the component's state, as hosts do. Check isOpen(). */
    explicit Vst3Host (const std::string& bundleOrBinary);

    /** The same for a class of an open module. */
    Vst3Host (const Vst3Module& module, const ClassId& componentClass);

    /** Stops processing, disconnects, terminates and releases both. */
    ~Vst3Host();

    Vst3Host (const Vst3Host&) = delete;
    Vst3Host& operator= (const Vst3Host&) = delete;

    bool isOpen() const noexcept { return controller != nullptr; }
    const std::string& getError() const noexcept { return error; }

    Steinberg::Vst::IComponent& getComponent() const noexcept { return *component; }
    Steinberg::Vst::IAudioProcessor& getProcessor() const noexcept { return *processor; }
    Steinberg::Vst::IEditController& getController() const noexcept { return *controller; }

    /** The class the component names as its controller. */
    ClassId getControllerClass() const noexcept { return controllerClass; }

    /** The component's class ID in the 32 hex digits of preset files. */
    std::string getComponentClassIdHex() const { return hexOf (componentClass); }

    //==========================================================================
    // State, as a host restores a project: the component gets its block, and
    // the controller is told about it. Each returns the plug-in's tresult.

    /** IComponent::setState */
    int setComponentState (const void* data, std::size_t size, StreamKind = StreamKind::sizeable);
    int setComponentState (const Bytes& data, StreamKind kind = StreamKind::sizeable)
    {
        return setComponentState (data.data(), data.size(), kind);
    }

    /** IComponent::getState; empty when the call fails. */
    Bytes getComponentState();

    /** IEditController::setComponentState */
    int setControllerComponentState (const void* data, std::size_t size, StreamKind = StreamKind::sizeable);

    /** IEditController::setState */
    int setControllerState (const void* data, std::size_t size);

    /** The component's state, then the controller's setComponentState with it;
        false when the component refuses it (the controller's answer is not
        looked at: JUCE's answers the SDK base class's "not implemented",
        and hosts ignore it). */
    bool loadState (const Bytes& state, StreamKind kind = StreamKind::sizeable);

    //==========================================================================
    // Parameters.

    /** IEditController::getParamNormalized for the parameter at this index;
        a negative value when there is no such parameter. */
    double getControllerParameter (int index);

    /** The ID of the parameter with this title; -1 when there is none. */
    long long findParameter (const std::string& title);

    //==========================================================================
    // Processing.

    /** Bus arrangements (numChannels in and out), setupProcessing (32-bit
        float, realtime), the buses activated, setActive and setProcessing. */
    bool startProcessing (double sampleRate, int maxBlockSize, int numChannels = 2);

    /** One process call on the channels of startProcessing (separate input
        and output buffers), with these parameter changes at its first sample. */
    bool process (float* const* inputs, float* const* outputs, int numFrames, const std::vector<ParameterChange>& changes = {});

    void stopProcessing();

private:
    void open (const Vst3Module& module, const ClassId& componentClass);

    std::string error;
    ClassId componentClass {}, controllerClass {};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool componentInitialised = false, controllerInitialised = false, connected = false, processing = false;
    int processingChannels = 2;
};

} // namespace murlane::test
