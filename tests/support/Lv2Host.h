#pragma once

// A small LV2 host for tests: loads one bundle through lilv (so the Turtle
// description is read as hosts read it and ports are found by their symbols)
// and drives the plug-in's binary interface directly. Plain C++, no JUCE.
//
//     murlane::test::Lv2Host host (bundleDirectory, pluginUri, 48000.0, Lv2Host::Features::full);
//     ASSERT_TRUE (host.isOpen()) << host.getError();
//     host.setControl ("mode", 3.0f / 9.0f);
//     auto output = host.process (input, 512);
//
// Features::full gives what a DAW gives: URID map and unmap, options with the
// maximum block length, bounded block length, connected event ports.
// Features::none gives nothing and leaves optional ports unconnected, as the
// simplest hosts do.
//
// Building: add support/Lv2Host.cpp to the test's sources and link lilv-0
// and ${CMAKE_DL_LIBS}.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace murlane::test
{

class Lv2Host
{
public:
    using Channels = std::vector<std::vector<float>>;

    enum class Features
    {
        none,
        full
    };

    /** One property of a saved state: its type's URI and its bytes. */
    struct StateValue
    {
        std::string type;
        std::string bytes;
    };

    using State = std::map<std::string, StateValue>; // key URI -> value

    Lv2Host (const std::string& bundleDirectory, const std::string& pluginUri, double sampleRate,
             Features features, std::uint32_t maxBlockLength = 4096);
    ~Lv2Host();

    bool isOpen() const noexcept { return instance != nullptr; }
    const std::string& getError() const noexcept { return error; }

    /** Sets the control input port with this symbol; false when there is none. */
    bool setControl (const std::string& symbol, float value);

    /** The value of the control port with this symbol (an output port's as
        the plug-in last wrote it); not a number when there is none. */
    float getControl (const std::string& symbol) const;

    /** Runs the audio through in runs of blockSize frames (the last one
        shorter), as many channels as the plug-in has audio inputs. */
    Channels process (const Channels& input, std::uint32_t blockSize);

    /** The state as the plug-in's state interface saves it. */
    State saveState();

    /** Gives the plug-in a state through its state interface. */
    bool restoreState (const State& state);

    /** Gives the plug-in a saved state file (a state.ttl, as jalv and
        other lilv hosts keep them) the way lilv hosts do: the state
        through its state interface, then the port values the file holds.
        False when lilv cannot read the file. */
    bool restoreStateFile (const std::string& path);

    /** Opens the plug-in's window (its LV2 UI, given instance access and
        the caller's X window as its parent); false when it cannot. */
    bool openWindow (unsigned long parentWindow);

    /** One turn of the window's event loop: the host's idle call. */
    void idleWindow();

    /** The X window the plug-in's window made (0 when none). */
    unsigned long getWindow() const noexcept;

    void closeWindow();

    /** Control port values the window asked the host to set since the last
        call, in order: port symbol and value. */
    std::vector<std::pair<std::string, float>> takeWindowPortWrites();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    void* instance = nullptr;
    std::string error;
};

} // namespace murlane::test
