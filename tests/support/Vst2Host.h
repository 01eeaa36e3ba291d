#pragma once

// A small VST2 host for the tests and the Windows host-test program: loads a
// built VST2 plug-in as this platform's hosts do (through support/HostPlatform:
// dlopen, or LoadLibraryW) and drives its binary interface directly (entry
// point, dispatcher, parameter callbacks, processReplacing), the way a DAW
// does. Plain C++, no JUCE.
//
//     murlane::test::Vst2Host host (MURLANE_VST2_BINARY);
//     ASSERT_TRUE (host.isOpen()) << host.getError();
//     host.setSampleRate (48000.0);
//     host.setBlockSize (512);
//     host.resume();
//     host.processReplacing (inputs, outputs, 512);
//
// The library is loaded once per path and stays loaded for the rest of the
// process; every Vst2Host is one plug-in instance. Create, use and destroy it
// on the thread that runs the test (the plug-in treats it as its message thread).
//
// Building: the sources of murlane_vst2_host_sources (tests/support/TestHosts.cmake),
// ${CMAKE_DL_LIBS} on Linux, and -Wno-cpp (see below).

// Debian's fst headers mark the parts they reconstructed with #warning, which
// no pragma silences: compile users of this header with -Wno-cpp.
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace murlane::test
{

class Vst2Host
{
public:
    /** A call the plug-in made to the host (automation, begin/end of a gesture). */
    struct HostEvent
    {
        int opcode = 0;  // audioMasterAutomate, audioMasterBeginEdit or audioMasterEndEdit
        int index = 0;   // parameter index
        float value = 0; // the value for audioMasterAutomate, 0 otherwise

        bool operator== (const HostEvent& other) const noexcept
        {
            return opcode == other.opcode && index == other.index && value == other.value;
        }
    };

    /** Loads the binary, calls its VSTPluginMain and sends effOpen. Check isOpen(). */
    explicit Vst2Host (const std::string& binaryPath);

    /** Suspends the plug-in if it was resumed and sends effClose. */
    ~Vst2Host();

    Vst2Host (const Vst2Host&) = delete;
    Vst2Host& operator= (const Vst2Host&) = delete;

    bool isOpen() const noexcept { return effect != nullptr; }
    const std::string& getError() const noexcept { return error; }

    /** The plug-in's effect record (valid while isOpen()). */
    AEffect& getEffect() const noexcept { return *effect; }

    /** Sends one dispatcher call. */
    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    //==========================================================================
    // What the host reports to the plug-in, and the calls that tell it.

    /** Stores the rate (answered to audioMasterGetSampleRate) and sends effSetSampleRate. */
    void setSampleRate (double newRate);

    /** Stores the size (answered to audioMasterGetBlockSize) and sends effSetBlockSize. */
    void setBlockSize (int newBlockSize);

    /** effMainsChanged: 1 resumes the plug-in (it prepares for playback), 0 suspends it. */
    void mainsChanged (bool on);
    void resume() { mainsChanged (true); }
    void suspend() { mainsChanged (false); }
    bool isResumed() const noexcept { return resumed; }

    /** Answered to audioMasterGetCurrentProcessLevel; kVstProcessLevelUnknown (0) by default. */
    void setProcessLevel (int level) noexcept { processLevel = level; }

    double getHostSampleRate() const noexcept { return sampleRate; }
    int getHostBlockSize() const noexcept { return blockSize; }

    //==========================================================================
    // State.

    /** effGetChunk: the bank chunk (index 0) or the program chunk (index 1), copied. */
    std::vector<std::uint8_t> getChunk (bool programOnly = false);

    /** effSetChunk with the given bytes, as a bank (index 0) or program (index 1) chunk. */
    VstIntPtr setChunk (const void* data, std::size_t size, bool programOnly = false);
    VstIntPtr setChunk (const std::vector<std::uint8_t>& data, bool programOnly = false)
    {
        return setChunk (data.data(), data.size(), programOnly);
    }

    //==========================================================================
    // Parameters and identity.

    int getNumParameters() const noexcept { return effect->numParams; }
    float getParameter (int index);
    void setParameter (int index, float value);
    std::string getParameterName (int index);
    std::string getParameterDisplay (int index);
    std::string getParameterLabel (int index);

    std::string getEffectName();
    std::string getVendorString();
    std::string getProductString();
    VstIntPtr getVendorVersion();
    VstIntPtr getPlugCategory();

    /** effCanDo: 1 yes, -1 no, 0 don't know. */
    VstIntPtr canDo (const char* what);

    /** effVendorSpecific with the given index, value, pointer and float. */
    VstIntPtr vendorSpecific (int index, VstIntPtr value, void* ptr, float opt = 0.0f);

    //==========================================================================
    // Audio.

    /** One processReplacing call: numInputs input and numOutputs output pointers. */
    void processReplacing (float** inputs, float** outputs, int numFrames);

    /** Renders whole channels (one vector per channel, numInputs of them, all
        the same length) in blocks of blockSize frames, the last one shorter;
        returns numOutputs channels. Resumes the plug-in first when needed. */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int blockSizeToUse);

    //==========================================================================
    // Calls the plug-in made to the host.

    /** The automate/begin-edit/end-edit calls since the last takeHostEvents. */
    std::vector<HostEvent> takeHostEvents();

    /** How often the plug-in has called the host with this opcode so far. */
    int countHostCalls (int opcode) const;

private:
    static VstIntPtr hostCallback (AEffect*, int opcode, int index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr handleHostCall (int opcode, int index, VstIntPtr value, void* ptr, float opt);
    std::string getString (int opcode, int index, std::size_t bufferSize);

    AEffect* effect = nullptr;
    std::string error;
    double sampleRate = 44100.0;
    int blockSize = 512;
    int processLevel = 0;
    bool resumed = false;

    mutable std::mutex eventLock;
    std::vector<HostEvent> hostEvents;
    std::vector<std::pair<int, int>> hostCallCounts; // opcode, count
};

} // namespace murlane::test
