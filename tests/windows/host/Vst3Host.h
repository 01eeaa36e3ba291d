#pragma once

// A small VST3 host for the Windows host-test program: loads a module the way
// a Windows host does (LoadLibraryW, InitDll, GetPluginFactory), creates the
// component and its controller, connects them, and drives the component's
// audio processor with the host's own buffers and parameter changes.
// Plain Win32 and the VST3 SDK interface headers; no JUCE.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace winhost
{

/** Wide text from UTF-8, and back. */
std::wstring widen (const std::string& text);
std::string narrow (const std::wstring& text);
std::string narrow (const Steinberg::char16* text);

/** An exported function of a loaded module, as the given function type (null when missing). */
template <typename Function>
Function exportedFunction (HMODULE module, const char* name)
{
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (module, name)));
}

/** A class ID as 16 bytes, in the order they are stored. */
using ClassId = std::array<std::uint8_t, 16>;
ClassId toClassId (const Steinberg::TUID tuid);
std::string toHex (const ClassId& id);

/** A loaded VST3 module. The library stays loaded for the rest of the process. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& binaryPath);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    bool isOpen() const noexcept { return factory != nullptr; }
    const std::string& getError() const noexcept { return error; }

    HMODULE getLibrary() const noexcept { return library; }
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }

    /** The class ID of the first class of the factory in this category (zero when none). */
    ClassId findClass (const char* category) const;

private:
    HMODULE library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string error;
};

/** One queue of changes for one parameter, all in the next block. */
struct ParameterChange
{
    Steinberg::Vst::ParamID id;
    double value;
};

/** A plug-in instance: component, audio processor and controller, connected. */
class Vst3Instance
{
public:
    Vst3Instance (Vst3Module& module, const ClassId& componentClass);
    ~Vst3Instance();

    Vst3Instance (const Vst3Instance&) = delete;
    Vst3Instance& operator= (const Vst3Instance&) = delete;

    bool isOpen() const noexcept { return controller != nullptr; }
    const std::string& getError() const noexcept { return error; }

    Steinberg::Vst::IComponent& getComponent() const noexcept { return *component; }
    Steinberg::Vst::IAudioProcessor& getProcessor() const noexcept { return *processor; }
    Steinberg::Vst::IEditController& getController() const noexcept { return *controller; }
    ClassId getControllerClass() const noexcept { return controllerClass; }

    /** The component's state as a host saves it (IComponent::getState). */
    std::vector<std::uint8_t> saveState();

    /** Loads a saved state into the component and then the controller, as
        hosts do; false when the component refuses it. */
    bool loadState (const std::vector<std::uint8_t>& state);

    /** The ID of the parameter with this title; -1 when there is none. */
    long long findParameter (const std::string& title);

    /** setupProcessing (32-bit float, realtime), stereo buses, setActive, setProcessing. */
    bool startProcessing (double sampleRate, int maxBlockSize);

    /** One process call on two channels in, two out (separate buffers), with the
        given parameter changes at the block's first sample. */
    bool process (float* const* inputs, float* const* outputs, int numFrames,
                  const std::vector<ParameterChange>& changes = {});

    void stopProcessing();

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    ClassId controllerClass {};
    bool processing = false;
    std::string error;
};

/** A growable memory stream, as hosts hand to getState and setState. */
class MemoryStream : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> initial) : bytes (std::move (initial)) {}
    virtual ~MemoryStream() = default;

    const std::vector<std::uint8_t>& getBytes() const noexcept { return bytes; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    Steinberg::uint32 references = 1; // lives on the host's stack
};

} // namespace winhost
