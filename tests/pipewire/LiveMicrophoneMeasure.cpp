// Measures the live microphone in a private PipeWire:
//
//   latency  (at quanta 256 and 1024) a click played both into "Murlane Microphone" (bypass) and
//            straight into a second channel of the same recorder: the frames
//            between the two copies are what the filter adds to the graph's
//            own latency (one quantum, as for any capture); then the same
//            with the noise reduction in front (on --denoise), to the click's
//            largest sample, and with the noise reduction switched off live
//            (denoise off: it passes the input through), to its first;
//   CPU      the CPU time of the daemon and of the microphone's own PipeWire
//            client (all their threads, from /proc/<pid>/stat, in clock
//            ticks) while speech runs through the filter, divided by the time
//            it ran, at quantum 256: with the filter in Medium (also with the
//            noise reduction in front), in bypass, and
//            with the player linked straight to the recorder (no filter); and
//            with the filter running but nobody recording.
//
//   murlane-live-microphone-measure [seconds of speech for the CPU, default 20]
#include "pipewire/FloatAudio.h"
#include "pipewire/PrivatePipeWire.h"
#include "support/FloatWav.h"
#include "tools/voice/VoiceSignal.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

using namespace murlane::pwtest;
using murlane::test::writeFloatWav;

namespace
{
constexpr int quantum = 256;
constexpr std::size_t rate = 48000;

/** CPU time of the process (all its threads, ended ones included), in seconds. */
double cpuSeconds (pid_t process)
{
    // Fields 14 and 15 (user and system time, in clock ticks), counted from
    // the end of the command name, which may hold spaces.
    const auto text = readText ("/proc/" + std::to_string (process) + "/stat");
    std::istringstream fields (text.substr (text.rfind (')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            user = std::stoull (field);
        if (i == 15)
            system = std::stoull (field);
    }
    return static_cast<double> (user + system) / static_cast<double> (::sysconf (_SC_CLK_TCK));
}

bool fail (const std::string& what, const PrivatePipeWire& pipewire)
{
    std::cerr << "failed: " << what << "\n"
              << pipewire.daemonLog() << "\n";
    return false;
}

/** The microphone's PipeWire client: the child of murlane-mic's runner (0 when there is none). */
pid_t microphoneClient (const PrivatePipeWire& pipewire)
{
    const auto runner = readText (pipewire.runtimeDir() + "/murlane-mic/pid");
    const auto id = std::to_string (std::atol (runner.c_str()));
    return static_cast<pid_t> (std::atol (readText ("/proc/" + id + "/task/" + id + "/children").c_str()));
}

/** CPU time of the daemon and of the microphone's client, in seconds. */
double pipewireCpuSeconds (const PrivatePipeWire& pipewire)
{
    const auto client = microphoneClient (pipewire);
    return cpuSeconds (pipewire.daemonProcess()) + (client != 0 ? cpuSeconds (client) : 0.0);
}

/** Starts PipeWire, with the microphone in the mode unless mode is empty (and on's other options). */
bool start (PrivatePipeWire& pipewire, const std::string& mode, const std::vector<std::string>& moreOptions = {})
{
    std::string reason;
    if (pipewire.start (reason) != PrivatePipeWire::Start::running)
        return fail ("PipeWire: " + reason, pipewire);

    if (mode.empty())
        return true;

    std::vector<std::string> arguments { MURLANE_MIC_COMMAND, "on", "--mode", mode, "--channels", "2" };
    arguments.insert (arguments.end(), moreOptions.begin(), moreOptions.end());
    const auto on = pipewire.run (arguments);
    if (on.exitCode != 0)
        return fail ("murlane-mic on: " + on.output, pipewire);

    if (microphoneClient (pipewire) == 0)
        return fail ("the microphone's PipeWire client is not found", pipewire);

    return (pipewire.waitForNode ("murlane_microphone", 5.0) && pipewire.configurePorts ("murlane_microphone.capture", true, 2)
            && pipewire.configurePorts ("murlane_microphone", false, 2))
        || fail ("the microphone's nodes", pipewire);
}

bool linkAll (const PrivatePipeWire& pipewire, const std::vector<std::pair<std::string, std::string>>& links)
{
    for (const auto& [from, to] : links)
    {
        if (! pipewire.waitForPort (from, 5.0) || ! pipewire.waitForPort (to, 5.0) || ! pipewire.link (from, to))
            return fail ("link " + from + " -> " + to, pipewire);
    }
    return true;
}

/** The frame of the channel's largest sample (by magnitude). */
std::size_t loudestFrame (const std::vector<float>& channel)
{
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < channel.size(); ++i)
        if (std::abs (channel[i]) > std::abs (channel[loudest]))
            loudest = i;
    return loudest;
}

enum class Denoise
{
    none,   // the graph without the noise reduction
    on,     // on --denoise
    passing // on --denoise, then denoise off: in the graph, passing the input through
};

void measureLatency (int quantum, Denoise denoise = Denoise::none)
{
    PrivatePipeWire pipewire (quantum);
    if (! start (pipewire, "bypass", denoise == Denoise::none ? std::vector<std::string> {} : std::vector<std::string> { "--denoise" }))
        return;
    if (denoise == Denoise::passing)
    {
        const auto off = pipewire.run ({ MURLANE_MIC_COMMAND, "denoise", "off" });
        if (off.exitCode != 0)
        {
            fail ("murlane-mic denoise off: " + off.output, pipewire);
            return;
        }
    }

    // A second of silence first: time for all the links.
    Planar clicks (2, std::vector<float> (2 * rate, 0.0f));
    clicks[0][rate] = 0.5f;
    clicks[0][rate + rate / 2] = 0.5f;
    writeFloatWav (pipewire.path ("clicks.wav"), clicks, rate);

    const auto recorder = pipewire.startRecorder (pipewire.path ("take.wav"), 2, "measure_recorder");
    if (! linkAll (pipewire, { { "murlane_microphone:capture_FL", "measure_recorder:input_FL" } }))
        return;
    const auto player = pipewire.startPlayer (pipewire.path ("clicks.wav"), "measure_player");
    if (! linkAll (pipewire, { { "measure_player:output_FL", "murlane_microphone.capture:input_FL" }, { "measure_player:output_FR", "murlane_microphone.capture:input_FR" }, { "measure_player:output_FL", "measure_recorder:input_FR" } }))
        return;

    pipewire.finish (player, 0, 20.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    pipewire.finish (recorder, SIGINT, 10.0);

    const auto take = readFloatWav (pipewire.path ("take.wav"));
    const auto dry = firstSoundingFrame ({ take.at (1) });
    const auto wet = denoise == Denoise::on ? loudestFrame (take.at (0)) : firstSoundingFrame ({ take.at (0) });
    const char* const what[] = { "", ", noise reduction on (the click's largest sample)", ", noise reduction switched off (passing through)" };
    std::printf ("latency: quantum %d frames (%.2f ms at 48 kHz)%s; the virtual microphone's click comes %lld frames after the direct one\n",
                 quantum, 1000.0 * quantum / rate, what[static_cast<int> (denoise)], static_cast<long long> (wet) - static_cast<long long> (dry));
}

void measureCpu (const char* label, const std::string& mode, double seconds, bool play = true, const std::vector<std::string>& moreOptions = {})
{
    PrivatePipeWire pipewire (quantum);
    if (! start (pipewire, mode, moreOptions))
        return;

    if (! play)
    {
        const auto startCpu = pipewireCpuSeconds (pipewire);
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        const auto cpu = pipewireCpuSeconds (pipewire) - startCpu;
        std::printf ("CPU of PipeWire and the microphone, %-34s %.4f s in %.2f s = %.5f of real time\n", label, cpu, seconds, cpu / seconds);
        return;
    }

    const auto voice = murlane::voice::VoiceSignal::make (static_cast<std::size_t> ((seconds + 2.0) * rate));
    writeFloatWav (pipewire.path ("speech.wav"), { voice.left, voice.right }, rate);

    const std::string into = mode.empty() ? "measure_recorder:input_" : "murlane_microphone.capture:input_";
    // Without the filter, nothing driven is linked: the recorder asks for the driver.
    const auto recorder = pipewire.startRecorder (pipewire.path ("take.wav"), 2, "measure_recorder", mode.empty());
    if (! mode.empty() && ! linkAll (pipewire, { { "murlane_microphone:capture_FL", "measure_recorder:input_FL" }, { "murlane_microphone:capture_FR", "measure_recorder:input_FR" } }))
        return;
    const auto player = pipewire.startPlayer (pipewire.path ("speech.wav"), "measure_player");
    if (! linkAll (pipewire, { { "measure_player:output_FL", into + "FL" }, { "measure_player:output_FR", into + "FR" } }))
        return;

    // From one second after the start, for the given time.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto startTime = std::chrono::steady_clock::now();
    const auto startCpu = pipewireCpuSeconds (pipewire);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto cpu = pipewireCpuSeconds (pipewire) - startCpu;
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    pipewire.finish (player, SIGINT, 10.0);
    pipewire.finish (recorder, SIGINT, 10.0);
    std::printf ("CPU of PipeWire and the microphone, %-34s %.4f s in %.2f s = %.5f of real time\n", label, cpu, wall, cpu / wall);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    if (seconds <= 0.0)
    {
        std::cerr << "usage: murlane-live-microphone-measure [seconds]\n";
        return 2;
    }

    measureLatency (256);
    measureLatency (1024);
    for (const auto denoise : { Denoise::on, Denoise::passing })
    {
        measureLatency (256, denoise);
        measureLatency (1024, denoise);
    }
    measureCpu ("microphone on, nobody recording:", "Medium", seconds, false);
    measureCpu ("speech through the filter, Medium:", "Medium", seconds);
    measureCpu ("the same, noise reduction in front:", "Medium", seconds, true, { "--denoise" });
    measureCpu ("speech through the filter, bypass:", "bypass", seconds);
    measureCpu ("speech straight to the recorder:", "", seconds);
    return 0;
}
