// A PipeWire of the test's own: its own runtime folder (mode 700),
// configuration folder and home folder, no systemd, the stock daemon
// configuration with a fixed rate and quantum on its dummy driver, and no
// session manager unless the test starts WirePlumber (on a D-Bus session
// bus of its own). Programs (murlane-mic, pw-cli, pw-cat...) run in its
// environment, so that nothing reaches the user's own PipeWire, session or
// configuration; they find the programs of programsFolder() first.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace murlane::pwtest
{

struct RunResult
{
    int exitCode = -1;  // -1: did not start, killed by a signal, or killed after the time allowed
    std::string output; // standard output and error, in the order written
};

/** A text file's contents (empty when it cannot be read). */
std::string readText (const std::string& path);

/** The port names of a stream with this many channels: FL FR, or MONO. */
std::vector<std::string> channelNames (int channels);

class PrivatePipeWire
{
public:
    /** Makes the folders and the daemon's configuration; starts nothing.
        Without a session manager, the daemon itself makes the "default"
        metadata (where the default microphone is named), which a session
        manager makes otherwise. */
    explicit PrivatePipeWire (int quantum, bool withSessionManager = false);
    ~PrivatePipeWire();

    PrivatePipeWire (const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator= (const PrivatePipeWire&) = delete;

    /** A file in the scratch folder. */
    std::string path (const std::string& name) const { return folder + "/" + name; }

    /** What XDG_CONFIG_HOME is for everything run here. */
    std::string configHome() const { return folder + "/config"; }

    /** What XDG_RUNTIME_DIR is for everything run here. */
    std::string runtimeDir() const { return folder + "/run"; }

    /** A folder at the front of PATH for everything run here (empty at first). */
    std::string programsFolder() const { return folder + "/bin"; }

    /** Puts a shell script into programsFolder(). */
    void writeProgram (const std::string& name, const std::string& script) const;

    /** Where the LV2 plug-in is looked for (LV2_PATH); the build's by default. */
    void setLv2Path (const std::string& path) { lv2Path = path; }

    enum class Start
    {
        running,
        unavailable, // PipeWire cannot run here at all (not installed, no shared memory...)
        failed       // it runs, but not with this configuration
    };

    /** Starts the daemon and waits for its driver; when it fails, the reason. */
    Start start (std::string& reason);

    /** Stops the daemon (start() starts it again). */
    void stop();

    /** Starts WirePlumber (constructed withSessionManager), with its ALSA,
        Bluetooth and camera monitors off; false, with the reason, when it
        cannot run here. */
    bool startSessionManager (std::string& reason);

    /** The daemon's messages so far. */
    std::string daemonLog() const;

    /** Runs a program in this PipeWire's environment and waits for it. */
    RunResult run (const std::vector<std::string>& command, double timeoutSeconds = 20.0) const;

    /** Starts a program in the background; its messages go to path (logName).
        extraEnvironment (NAME=value) replaces or adds to the environment. */
    pid_t spawn (const std::vector<std::string>& command, const std::string& logName,
                 const std::vector<std::string>& extraEnvironment = {});

    /**
        pw-cat playing a float WAV file, or recording into one, as a node of
        this name that runs only when linked to a driven node (the filter's),
        or with a driver of its own (the dummy driver) if wantsDriver.
    */
    pid_t startPlayer (const std::string& file, const std::string& nodeName, bool wantsDriver = false,
                       const std::string& moreProperties = {});
    pid_t startRecorder (const std::string& file, int channels, const std::string& nodeName, bool wantsDriver = false);

    /** Sends the signal (none when 0) and waits for the program: its exit code, or -1.
        The program is collected and forgotten (the destructor stops it no more). */
    int finish (pid_t child, int signal, double timeoutSeconds);

    bool waitForNode (const std::string& nodeName, double timeoutSeconds) const;
    bool waitForPort (const std::string& port, double timeoutSeconds) const;
    bool link (const std::string& outputPort, const std::string& inputPort) const;

    /** Gives a stream of the filter its ports (F32P, dsp), the session manager's job elsewhere. */
    bool configurePorts (const std::string& nodeName, bool input, int channels) const;

    /** The daemon's process (0 before start). */
    pid_t daemonProcess() const { return daemon; }

private:
    void stopMicrophone();
    std::vector<std::string> environment() const { return environment (configHome()); }
    std::vector<std::string> environment (const std::string& configFolder) const;
    struct Daemon
    {
        pid_t process = 0;
        bool spawned = false, running = false;
    };
    Daemon startDaemon (const std::vector<std::string>& environment, const std::string& logName);
    RunResult runWith (const std::vector<std::string>& environment, const std::vector<std::string>& command,
                       double timeoutSeconds) const;

    std::string folder;
    std::string lv2Path;
    pid_t daemon = 0;
    std::vector<pid_t> children;
};

} // namespace murlane::pwtest
