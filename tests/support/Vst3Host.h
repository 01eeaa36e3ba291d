#pragma once

// A small VST3 host for tests and fuzzing: loads a built VST3 bundle with
// dlopen, creates its component and its edit controller through the module's
// factory, initialises and connects them, and hands state blocks to them the
// way a DAW does when it loads a project. Plain C++ on the VST3 SDK's
// interface headers, no JUCE.
//
//     murlane::test::Vst3Host host (MURLANE_VST3_BUNDLE);
//     ASSERT_TRUE (host.isOpen()) << host.getError();
//     host.setComponentState (bytes);
//     auto saved = host.getComponentState();
//
// The module is loaded once per path and stays loaded for the rest of the
// process; every Vst3Host is one component and one controller. Use it on one
// thread (the plug-in takes it for the host's message thread).
//
// Building: add support/Vst3Host.cpp to the sources, link ${CMAKE_DL_LIBS},
// and put the SDK folder that comes with JUCE on the include path.

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murlane::test
{

class Vst3Host
{
public:
    using Bytes = std::vector<std::uint8_t>;

    /** How the host's stream presents a block: with its size (ISizeableStream,
        as most hosts do), or as a plain stream that is read until it ends. */
    enum class StreamKind
    {
        sizeable,
        plain
    };

    /** Loads the bundle's binary, creates, initialises and connects the
        component and its controller. Check isOpen(). */
    explicit Vst3Host (const std::string& bundlePath);

    /** Disconnects, terminates and releases both. */
    ~Vst3Host();

    Vst3Host (const Vst3Host&) = delete;
    Vst3Host& operator= (const Vst3Host&) = delete;

    bool isOpen() const noexcept { return component != nullptr && controller != nullptr; }
    const std::string& getError() const noexcept { return error; }

    Steinberg::Vst::IComponent& getComponent() const noexcept { return *component; }
    Steinberg::Vst::IEditController& getController() const noexcept { return *controller; }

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
    int setControllerComponentState (const void* data, std::size_t size);

    /** IEditController::setState */
    int setControllerState (const void* data, std::size_t size);

    /** IEditController::getParamNormalized for the parameter at this index;
        a negative value when there is no such parameter. */
    double getControllerParameter (int index);

    //==========================================================================
    /** The plug-in's own state block inside a component state written with the
        VST2-compatible framing ("VstW" header, "CcnK"/"FBCh" bank, block,
        private data after it): the bank's chunk, up to the private data.
        Empty when the state is not framed that way. */
    static Bytes pluginBlockIn (const Bytes& componentState);

    //==========================================================================
    // The forms in which hosts keep a plug-in's state around its own block.

    /** A VST2 bank (".fxb" file) holding an opaque chunk: "CcnK", "FBCh", the
        plug-in's unique ID and version, one program, the chunk's size, the chunk. */
    static Bytes vst2ChunkBank (const Bytes& chunk, std::uint32_t uniqueId, std::uint32_t version);

    /** A VST2 state as VST3 hosts hand it to a VST3 plug-in that replaces the
        VST2 one: the "VstW" header (size 8, version 1, bypass) before the bank. */
    static Bytes withVstwHeader (const Bytes& bank, bool bypassed = false);

    /** A VST3 preset file (".vstpreset") holding a component state: the
        header with the class ID in 32 hex digits, the state, the chunk list. */
    static Bytes vst3PresetFile (const Bytes& componentState, const std::string& classIdHex);

    /** The component's class ID in the 32 hex digits of preset files. */
    std::string getComponentClassIdHex() const { return componentClassIdHex; }

private:
    std::string error, componentClassIdHex;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    bool componentInitialised = false, controllerInitialised = false, connected = false;
};

} // namespace murlane::test
