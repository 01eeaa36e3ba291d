/*
 * Runs a private PipeWire daemon, optionally with WirePlumber on a D-Bus session bus of its own,
 * plus helper programs, all inside a scratch folder made under /tmp. The constructor only makes
 * the folders and writes configuration drop-ins; start() spawns the daemon and polls pw-cli until
 * its dummy driver is listed. Every program is launched by spawnWithOutput with a list built by
 * environment(), so its output lands in a file of the scratch folder. Background programs are kept
 * in children and the daemon in daemon; finish() collects one and forgets it, and the destructor
 * stops what is left before deleting the folder.
 */
#include "pipewire/PrivatePipeWire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test process's own variables, which environment() filters.
extern char** environ;

namespace murlane::pwtest
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // Creates or truncates the file; the stream state is checked after writing, so a failure to
    // open or to write throws.
    void writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream out (path);
        out << text;
        if (! out)
            throw std::runtime_error ("cannot write " + path);
    }

    /** posix_spawnp with stdin from /dev/null and stdout and stderr into a file. */
    pid_t spawnWithOutput (const std::vector<std::string>& command, const std::vector<std::string>& environment,
                           const std::string& outputPath)
    {
        // These point into the strings of command and environment, which outlive the posix_spawnp
        // call below.
        std::vector<char*> argv, envp;

        for (const auto& argument : command)
            argv.push_back (const_cast<char*> (argument.c_str()));
        // posix_spawnp needs a null pointer at the end of each list.
        argv.push_back (nullptr);

        for (const auto& entry : environment)
            envp.push_back (const_cast<char*> (entry.c_str()));
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        // Appending lets several starts with one log name add to the same file.
        posix_spawn_file_actions_addopen (&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Must follow the open of descriptor 1; stderr then shares stdout's open file, so both
        // streams interleave in the order written.
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        // Its own process group, so that a terminal's Ctrl+C reaches only the test.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own process id its group id.
        posix_spawnattr_setpgroup (&attributes, 0);

        pid_t child = 0;
        const int error = posix_spawnp (&child, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        // 0 never names a child, so callers use it as the failure value.
        return error == 0 ? child : 0;
    }

    /** Waits for a child: its exit code, -1 when killed or (after the time allowed, then killed) hung. */
    int waitForChild (pid_t child, double timeoutSeconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double> (timeoutSeconds);
        int status = 0;

        // waitpid with WNOHANG returns 0 while the child still runs.
        while (::waitpid (child, &status, WNOHANG) == 0)
        {
            // On timeout the child is killed and then waited for without WNOHANG, so it is
            // collected and leaves no zombie.
            if (Clock::now() > deadline)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // A child ended by a signal has no exit code and gives -1.
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** True once the child has ended (and is collected now), or when it is no
        child of this process any more (collected before: ECHILD). */
    bool hasExited (pid_t child)
    {
        int status = 0;
        // 0 means still running; the child's own id means it was collected now.
        const auto result = ::waitpid (child, &status, WNOHANG);
        return result == child || result == -1;
    }

    /** Polls until the test holds or the time is up. */
    template <typename Test>
    bool waitUntil (double timeoutSeconds, Test&& test)
    {
        // The test runs at least once even with a zero timeout, and one call may itself take long
        // (pw-cli is given up to 5 s), so the wait can run past the deadline.
        const auto deadline = Clock::now() + std::chrono::duration<double> (timeoutSeconds);

        for (;;)
        {
            if (test())
                return true;
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    std::string lastLine (const std::string& text)
    {
        // Trailing newlines are skipped first: for "a\nb\n\n", end is 2 (the "b"), start is 1, and
        // the result is "b".
        const auto end = text.find_last_not_of ('\n');
        if (end == std::string::npos)
            return "(no message)";
        const auto start = text.rfind ('\n', end);
        return text.substr (start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    // The separator goes only between names: {"FL","FR"} with " " gives "FL FR".
    std::string joined (const std::vector<std::string>& names, const char* separator)
    {
        std::string text;
        for (const auto& name : names)
            text += (text.empty() ? "" : separator) + name;
        return text;
    }
} // namespace

// A file that cannot be opened yields an empty string, not an exception.
std::string readText (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> channelNames (int channels)
{
    // Any count other than 1 gives the two stereo names, so 6 also gives FL FR.
    return channels == 1 ? std::vector<std::string> { "MONO" } : std::vector<std::string> { "FL", "FR" };
}

PrivatePipeWire::PrivatePipeWire (int quantum, bool withSessionManager)
    : lv2Path (MURLANE_LV2_DIR)
{
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
    // literal.
    char name[] = "/tmp/murlane-pipewire-XXXXXX";
    if (::mkdtemp (name) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder");
    folder = name;

    // The daemon reads drop-ins from pipewire.conf.d under XDG_CONFIG_HOME, which environment()
    // points at configHome().
    const auto dropIns = configHome() + "/pipewire/pipewire.conf.d";
    std::filesystem::create_directories (dropIns);
    std::filesystem::create_directories (runtimeDir());
    ::chmod (runtimeDir().c_str(), 0700);
    std::filesystem::create_directories (programsFolder());
    std::filesystem::create_directories (path ("home"));

    // The dummy driver at one rate and one quantum, whatever the streams ask
    // for; and, with no session manager, the "default" metadata it would make.
    const auto q = std::to_string (quantum);
    std::string clock;
    clock += "context.properties = {\n";
    clock += "    default.clock.rate = 48000\n";
    clock += "    default.clock.allowed-rates = [ 48000 ]\n";
    clock += "    default.clock.quantum = " + q + "\n";
    clock += "    default.clock.min-quantum = " + q + "\n";
    clock += "    default.clock.max-quantum = " + q + "\n";
    clock += "}\n";
    if (! withSessionManager)
    {
        // Creates the metadata object named "default" inside the daemon itself.
        clock += "context.objects = [\n";
        clock += "    { factory = metadata args = { metadata.name = default } }\n";
        clock += "]\n";
    }
    writeFile (dropIns + "/00-test-clock.conf", clock);

    // WirePlumber without the monitors that would open the machine's sound
    // cards, Bluetooth and cameras (before its 90-enable-all.lua enables them).
    if (withSessionManager)
    {
        // WirePlumber's Lua folders under the same configuration home; the lines written only turn
        // the device monitors off.
        const auto lua = configHome() + "/wireplumber";
        std::filesystem::create_directories (lua + "/main.lua.d");
        std::filesystem::create_directories (lua + "/bluetooth.lua.d");
        writeFile (lua + "/main.lua.d/80-test-no-devices.lua",
                   "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
        writeFile (lua + "/bluetooth.lua.d/80-test-no-devices.lua", "bluez_monitor.enabled = false\n");
    }
}

// Order: the microphone runner, then the remaining children, then the daemon, then the folder.
PrivatePipeWire::~PrivatePipeWire()
{
    stopMicrophone();

    // finish() takes each child it collects out of the list: go through a copy.
    for (const auto child : std::vector<pid_t> (children))
        if (! hasExited (child))
            finish (child, SIGTERM, 5.0);

    // The daemon is never in children (startDaemon does not go through spawn), so it is stopped on
    // its own.
    if (daemon != 0)
        finish (daemon, SIGTERM, 5.0);

    // remove_all with an error code reports failure there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

// The runner of murlane-mic (a grandchild, started in a session of its own)
// is stopped by the process id it wrote: it and its PipeWire client end.
void PrivatePipeWire::stopMicrophone()
{
    // A missing pid file reads as empty, atol gives 0, and nothing is stopped.
    const auto pidText = readText (runtimeDir() + "/murlane-mic/pid");
    const auto runner = static_cast<pid_t> (std::atol (pidText.c_str()));
    // The command line check keeps a reused process id that no longer belongs to murlane-mic from
    // being signalled.
    if (runner <= 0 || readText ("/proc/" + std::to_string (runner) + "/cmdline").find ("murlane-mic") == std::string::npos)
        return;

    ::kill (runner, SIGTERM);
    // The runner is no child of this process, so waitpid cannot collect it; kill with signal 0
    // fails once it is gone.
    const auto ended = waitUntil (5.0, [&] { return ::kill (runner, 0) != 0; });
    if (! ended)
        ::kill (runner, SIGKILL);
}

// Mode 0755 makes the script executable.
void PrivatePipeWire::writeProgram (const std::string& name, const std::string& script) const
{
    const auto file = programsFolder() + "/" + name;
    writeFile (file, script);
    ::chmod (file.c_str(), 0755);
}

std::vector<std::string> PrivatePipeWire::environment (const std::string& configFolder) const
{
    // Everything that could lead to another PipeWire, session bus, user
    // manager, display or configuration is left out.
    static const char* const replaced[] = { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "LV2_PATH", "PIPEWIRE_RUNTIME_DIR",
                                            "PIPEWIRE_REMOTE", "PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME", "PIPEWIRE_CONFIG_PREFIX",
                                            "PIPEWIRE_DEBUG", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "HOME", "PATH",
                                            "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "WIREPLUMBER_CONFIG_DIR" };
    std::vector<std::string> result;

    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        bool keep = true;

        for (const char* name : replaced)
            keep = keep && text.compare (0, std::strlen (name) + 1, std::string (name) + "=") != 0;

        if (keep)
            result.push_back (text);
    }

    const auto* path = std::getenv ("PATH");
    // programsFolder() goes before the inherited PATH, or before /usr/bin:/bin when PATH is unset.
    result.push_back ("PATH=" + programsFolder() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    result.push_back ("HOME=" + folder + "/home");
    result.push_back ("XDG_RUNTIME_DIR=" + runtimeDir());
    result.push_back ("XDG_CONFIG_HOME=" + configFolder);
    result.push_back ("LV2_PATH=" + lv2Path);
    // Replaces any inherited session bus; startSessionManager gives WirePlumber a real one through
    // spawn's extraEnvironment.
    result.push_back ("DBUS_SESSION_BUS_ADDRESS=disabled:");
    return result;
}

// reason is written only when the result is not running.
PrivatePipeWire::Start PrivatePipeWire::start (std::string& reason)
{
    const auto started = startDaemon (environment(), "daemon.log");
    if (started.running)
    {
        daemon = started.process;
        return Start::running;
    }

    // Kept as the reason when the bare run below succeeds, so the result is failed.
    reason = lastLine (daemonLog());

    // The same without the test's configuration tells whether PipeWire cannot
    // run here at all, or the configuration is at fault.
    std::filesystem::create_directories (path ("empty-config"));
    // An empty configuration home drops the test's drop-ins, leaving the stock configuration.
    const auto bare = startDaemon (environment (path ("empty-config")), "bare-daemon.log");
    if (bare.running)
    {
        // The bare daemon only answers the question; it is stopped and never becomes daemon.
        finish (bare.process, SIGTERM, 5.0);
        return Start::failed;
    }

    // spawned false means posix_spawnp itself failed, so the pipewire program could not be
    // started.
    reason = ! bare.spawned ? std::string ("the program pipewire cannot be started (is the package pipewire installed?)")
                            : "the PipeWire daemon does not come up: " + lastLine (readText (path ("bare-daemon.log")));
    return Start::unavailable;
}

PrivatePipeWire::Daemon PrivatePipeWire::startDaemon (const std::vector<std::string>& environment, const std::string& logName)
{
    Daemon result;
    // Started without spawn(), so it is not kept in children; start() stores it in daemon.
    result.process = spawnWithOutput ({ "pipewire" }, environment, path (logName));
    result.spawned = result.process != 0;
    if (! result.spawned)
        return result;

    const auto up = [&] {
        // pw-cli runs with the same environment as the daemon, so it talks to this daemon.
        const auto nodes = runWith (environment, { "pw-cli", "ls", "Node" }, 5.0).output;
        return nodes.find ("\"Dummy-Driver\"") != std::string::npos;
    };

    bool exited = false;
    // exited is set inside the test: once the daemon has ended the wait stops and running is
    // false; when up() holds first, hasExited is not called and exited stays false.
    result.running = waitUntil (10.0, [&] { return up() || (exited = hasExited (result.process)); }) && ! exited;

    // One that did not come up in time is stopped; one that exited is gone already.
    if (! result.running && ! exited)
        finish (result.process, SIGKILL, 5.0);

    return result;
}

void PrivatePipeWire::stop()
{
    // Does nothing when no daemon runs; finish() resets daemon to 0.
    if (daemon != 0)
        finish (daemon, SIGTERM, 5.0);
}

bool PrivatePipeWire::startSessionManager (std::string& reason)
{
    // A session bus of its own: WirePlumber does not run without one.
    const auto bus = "unix:path=" + path ("bus");
    // dbus-daemon creates the socket file at path("bus"), and its appearance means the bus is
    // ready; the bus stays in children until finished or destroyed.
    if (spawn ({ "dbus-daemon", "--nofork", "--session", "--address=" + bus }, "bus.log") == 0
        || ! waitUntil (5.0, [&] { return std::filesystem::exists (path ("bus")); }))
    {
        reason = "no D-Bus session bus (is the package dbus-daemon installed?) " + readText (path ("bus.log"));
        return false;
    }

    // The extra entry replaces DBUS_SESSION_BUS_ADDRESS=disabled: from environment().
    const auto manager = spawn ({ "wireplumber" }, "wireplumber.log", { "DBUS_SESSION_BUS_ADDRESS=" + bus });
    const auto up = [&] { return run ({ "pw-metadata", "-n", "default", "0" }).output.find ("Found \"default\"") != std::string::npos; };
    // up() is checked once more because the wait also ends when WirePlumber exits.
    if (manager == 0 || ! waitUntil (10.0, [&] { return up() || hasExited (manager); }) || ! up())
    {
        reason = "WirePlumber does not come up (is the package wireplumber installed?) " + readText (path ("wireplumber.log"));
        return false;
    }
    return true;
}

std::string PrivatePipeWire::daemonLog() const
{
    return readText (path ("daemon.log"));
}

RunResult PrivatePipeWire::run (const std::vector<std::string>& command, double timeoutSeconds) const
{
    // Uses configHome() as XDG_CONFIG_HOME.
    return runWith (environment(), command, timeoutSeconds);
}

RunResult PrivatePipeWire::runWith (const std::vector<std::string>& environment, const std::vector<std::string>& command,
                                    double timeoutSeconds) const
{
    // One counter for every instance, so each call writes its own run-N.txt.
    static std::atomic<int> counter { 0 };
    const auto outputPath = path ("run-" + std::to_string (counter++) + ".txt");
    RunResult result;

    // When the program cannot be started, exitCode stays -1.
    if (const auto child = spawnWithOutput (command, environment, outputPath); child != 0)
        result.exitCode = waitForChild (child, timeoutSeconds);

    result.output = readText (outputPath);
    // The output file is deleted once read.
    std::remove (outputPath.c_str());
    return result;
}

pid_t PrivatePipeWire::spawn (const std::vector<std::string>& command, const std::string& logName,
                              const std::vector<std::string>& extraEnvironment)
{
    auto variables = environment();
    for (const auto& entry : extraEnvironment)
    {
        // The name keeps its "=": "DBUS_SESSION_BUS_ADDRESS=unix:path=/x" gives
        // "DBUS_SESSION_BUS_ADDRESS=", cut at the first "=".
        const auto name = entry.substr (0, entry.find ('=') + 1);
        variables.erase (std::remove_if (variables.begin(), variables.end(), [&] (const std::string& v) { return v.compare (0, name.size(), name) == 0; }),
                         variables.end());
        variables.push_back (entry);
    }
    const auto child = spawnWithOutput (command, variables, path (logName));
    // Only started programs are recorded, so the destructor signals nothing that never ran.
    if (child != 0)
        children.push_back (child);
    return child;
}

// Both pw-cat streams get ports of their own right away (no session manager
// configures them here), and a session manager links them to nothing: the
// tests link them.
static std::string catProperties (const std::string& nodeName, bool wantsDriver, const std::string& moreProperties = {})
{
    // For ("player", true) this gives "{ adapter.auto-port-config = { mode = dsp }
    // node.autoconnect = false node.want-driver = true node.name = player  }"; moreProperties goes
    // in unchanged before the closing brace.
    return std::string ("{ adapter.auto-port-config = { mode = dsp } node.autoconnect = false node.want-driver = ")
        + (wantsDriver ? "true" : "false") + " node.name = " + nodeName + " " + moreProperties + " }";
}

pid_t PrivatePipeWire::startPlayer (const std::string& file, const std::string& nodeName, bool wantsDriver, const std::string& moreProperties)
{
    // The log is named after the node: "player" writes to path("player.log").
    return spawn ({ "pw-cat", "--playback", "--format", "f32", "--rate", "48000", "-P", catProperties (nodeName, wantsDriver, moreProperties), file },
                  nodeName + ".log");
}

pid_t PrivatePipeWire::startRecorder (const std::string& file, int channels, const std::string& nodeName, bool wantsDriver)
{
    return spawn ({ "pw-cat", "--record", "--format", "f32", "--rate", "48000", "--channels", std::to_string (channels), "-P",
                    catProperties (nodeName, wantsDriver), file },
                  nodeName + ".log");
}

int PrivatePipeWire::finish (pid_t child, int signal, double timeoutSeconds)
{
    // With signal 0 it only waits; waitForChild still kills the program after the timeout.
    if (signal != 0)
        ::kill (child, signal);
    const auto exitCode = waitForChild (child, timeoutSeconds);

    // Collected: its process id may be another process's from now on, to
    // which the destructor must send nothing.
    children.erase (std::remove (children.begin(), children.end(), child), children.end());
    if (child == daemon)
        daemon = 0;
    return exitCode;
}

bool PrivatePipeWire::waitForNode (const std::string& nodeName, double timeoutSeconds) const
{
    // The quotes make the match exact: node.name = "play" is not found in a line for "player".
    const auto line = "node.name = \"" + nodeName + "\"";
    return waitUntil (timeoutSeconds, [&] { return run ({ "pw-cli", "ls", "Node" }).output.find (line) != std::string::npos; });
}

bool PrivatePipeWire::waitForPort (const std::string& port, double timeoutSeconds) const
{
    return waitUntil (timeoutSeconds, [&] {
        const auto ports = run ({ "pw-link", "--output", "--input" }).output;
        std::istringstream lines (ports);
        // Whole lines are compared, so a port name is not matched by a longer one that starts with
        // it.
        for (std::string line; std::getline (lines, line);)
            if (line == port)
                return true;
        return false;
    });
}

bool PrivatePipeWire::link (const std::string& outputPort, const std::string& inputPort) const
{
    // Success is judged only by pw-link's exit code.
    return run ({ "pw-link", outputPort, inputPort }).exitCode == 0;
}

bool PrivatePipeWire::configurePorts (const std::string& nodeName, bool input, int channels) const
{
    // For an input of 2 channels: "{ direction = Input mode = dsp format = { mediaType = audio
    // mediaSubtype = raw format = F32P rate = 48000 channels = 2 position = [ FL FR ] } }".
    const auto config = std::string ("{ direction = ") + (input ? "Input" : "Output")
        + " mode = dsp format = { mediaType = audio mediaSubtype = raw format = F32P rate = 48000 channels = "
        + std::to_string (channels) + " position = [ " + joined (channelNames (channels), " ") + " ] } }";
    const auto result = run ({ "pw-cli", "set-param", nodeName, "PortConfig", config });
    // Success needs both exit code 0 and no "Error" in pw-cli's output.
    return result.exitCode == 0 && result.output.find ("Error") == std::string::npos;
}

} // namespace murlane::pwtest
