// murlane-mic without a PipeWire: the settings it saves for on, mode and off,
// the start entries it writes (the systemd user service, the autostart
// entry), what status says, what it refuses, the settings file behind links,
// the one-time move from the old setting, and the configuration its process
// runs. It runs in a scratch configuration, home and runtime folder, with
// stand-ins for systemctl (a user manager that records what it is asked) or
// for pw-cli and pipewire where a case needs them.
#include "pipewire/PrivatePipeWire.h"
#include "plugin/FloatBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>

namespace murlane::pwtest
{
namespace
{
    namespace fs = std::filesystem;

    // Substring test behind every output check: true when part occurs anywhere in text, so an
    // empty part always matches.
    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    void writeText (const std::string& path, const std::string& text)
    {
        // The unnamed stream creates or truncates the file and writes the text, then flushes and
        // closes at the end of the statement; the folder must already exist.
        std::ofstream (path) << text;
    }

    /** The settings file's value for a key; "(none)" when the key is not there. */
    std::string setting (const std::string& settings, const std::string& key)
    {
        std::istringstream lines (settings);
        // "(none)" lets a test tell a missing key from an empty value: "device=" yields "", not
        // "(none)".
        std::string result = "(none)";
        // Each line is tested for key followed by '=', so "modes=x" never matches key "mode". The
        // last matching line wins: "mode=a\nmode=b" gives "b".
        for (std::string line; std::getline (lines, line);)
            if (line.compare (0, key.size() + 1, key + "=") == 0)
                result = line.substr (key.size() + 1);
        return result;
    }

    // A systemd user manager where PipeWire runs as a service: it records
    // each call (one line of arguments) and answers as such a manager would.
    const char* const userManager = R"(#!/bin/sh
printf '%s\n' "$*" >>"$(dirname "$0")/systemctl.calls"
case "$*" in
    "--user is-active --quiet pipewire.service pipewire.socket") exit 0 ;;
    "--user show --property MainPID --value "*) echo 0 ;;
esac
exit 0
)";

    // No user manager: systemctl cannot reach one.
    const char* const noUserManager = "#!/bin/sh\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n";

    // Each test gets a fresh fixture and so fresh scratch folders: settings, start entries and the
    // systemctl call log never carry over from one test to the next.
    class MicCommand : public ::testing::Test
    {
    protected:
        PrivatePipeWire scratch { 256 }; // never started: only its folders and environment

        // Every path below derives from scratch's configuration home and programs folder, so the
        // command under test and the checks look at the same files.
        std::string settingsFile() const { return scratch.configHome() + "/murlane-mic.conf"; }
        std::string settings() const { return readText (settingsFile()); }
        std::string unitFile() const { return scratch.configHome() + "/systemd/user/murlane-microphone.service"; }
        std::string autostartFile() const { return scratch.configHome() + "/autostart/murlane-microphone.desktop"; }
        // The userManager script appends one line per call beside itself. The log only grows, so
        // tests compare a suffix or count occurrences instead of the whole text.
        std::string systemctlCalls() const { return readText (scratch.programsFolder() + "/systemctl.calls"); }

        // arguments is taken by value so the command can be put in front without changing the
        // caller's list; tests of installed copies pass their own command path.
        RunResult mic (std::vector<std::string> arguments, const std::string& command = MURLANE_MIC_COMMAND) const
        {
            arguments.insert (arguments.begin(), command);
            return scratch.run (arguments);
        }

        // Every test starts with a systemctl that reaches no bus, so on falls back to the
        // autostart entry unless the test writes userManager instead.
        void SetUp() override { scratch.writeProgram ("systemctl", noUserManager); }
    };

    TEST_F (MicCommand, OnModeStatusAndOffKeepTheSettings)
    {
        // No PipeWire: on saves the settings and the start entry, and says that it starts with PipeWire.
        auto result = mic ({ "on", "--mode", "Gentle", "--channels", "1" });
        // Status 4 is on's answer when PipeWire is not running, even though the settings and the
        // start entry have been written.
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_TRUE (contains (result.output, "PipeWire is not running")) << result.output;
        EXPECT_EQ (setting (settings(), "mode"), "Gentle");
        // An unnamed microphone is saved as an empty value, not as the word default.
        EXPECT_EQ (setting (settings(), "device"), "");
        EXPECT_EQ (setting (settings(), "channels"), "1");
        EXPECT_TRUE (fs::exists (autostartFile())) << "no user manager: started after log-in by the autostart entry";
        EXPECT_FALSE (fs::exists (unitFile()));

        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        for (const auto* line : { "Murlane Microphone: on\n", "mode: Gentle\n", "microphone: default\n", "channels: 1\n",
                                  "running: no: PipeWire is not running\n", "autostart entry" })
            EXPECT_TRUE (contains (result.output, line)) << line << " in\n"
                                                         << result.output;

        // A mode change touches the mode alone; with no PipeWire it is only saved.
        auto expected = settings();
        // Powerful is given with a capital here; the expected file is built from the previous one.
        result = mic ({ "mode", "Powerful" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "saved")) << result.output;
        // 11 is the length of "mode=Gentle": only that line is swapped in the copy, so any other
        // change to the file fails the comparison.
        expected.replace (expected.find ("mode=Gentle"), 11, "mode=Powerful");
        EXPECT_EQ (settings(), expected);

        // on again on named microphones: the saved mode stays; "default" follows the default again.
        for (const std::string device : { "alsa_input.pci-0000_00_1f.3.analog-stereo", "bluez_input.AA:BB:CC:DD:EE:FF.0",
                                          "alsa_input.usb-Mic_Co._Mic+-00.mono-fallback", "42", "default" })
        {
            // The names cover ALSA, Bluetooth, a name with '+' and a bare number; all are saved
            // verbatim while the saved mode stays Powerful.
            result = mic ({ "on", "--device", device, "--channels", "2", "--no-restart" });
            EXPECT_EQ (result.exitCode, 4) << device << ": " << result.output;
            // "default" clears the saved device back to the empty value, so the microphone follows
            // PipeWire's default again.
            EXPECT_EQ (setting (settings(), "device"), device == "default" ? "" : device);
            EXPECT_EQ (setting (settings(), "channels"), "2");
            EXPECT_EQ (setting (settings(), "mode"), "Powerful");
        }

        // A part of a description cannot be looked up without PipeWire: refused, nothing saved.
        const auto before = settings();
        // A text with a space is no node name, so it could only be a description; the file is
        // compared byte for byte with the copy taken before.
        result = mic ({ "on", "--device", "USB Headset" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_EQ (settings(), before);

        // off removes the start entry but keeps every saved setting; before still holds the last
        // device loop's values.
        result = mic ({ "off" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "Murlane Microphone is off."));
        EXPECT_FALSE (fs::exists (autostartFile()));
        EXPECT_EQ (settings(), before) << "off keeps the settings";
        result = mic ({ "status" });
        // Status 3 is what status reports while off, here and after the damaged file below.
        EXPECT_EQ (result.exitCode, 3) << result.output;
        EXPECT_TRUE (contains (result.output, "Murlane Microphone: off\n")) << result.output;
        EXPECT_TRUE (contains (mic ({ "off", "--no-restart" }).output, "already off"));

        // A mode change while off still exits 0, saves the mode and points the user at murlane-mic
        // on.
        result = mic ({ "mode", "Gentle" });
        EXPECT_EQ (result.exitCode, 0) << "a mode change while off is saved for the next on: " << result.output;
        EXPECT_TRUE (contains (result.output, "murlane-mic on")) << result.output;
        EXPECT_EQ (setting (settings(), "mode"), "Gentle");
        EXPECT_FALSE (fs::exists (autostartFile())) << "and turns nothing on";

        // Lines the command does not know, and damaged values, are kept or reported, never fatal.
        writeText (settingsFile(), "# mine\nmode=Loud\ndevice=a b\nchannels=7\ndenoise=on\n");
        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 3);
        // Damaged values fall back instead of failing: Loud gives Medium, the spaced device gives
        // default with its text shown escaped, and each is named in a note line.
        for (const auto* line : { "mode: Medium\n", "microphone: default\n", "note: mode=Loud is not a mode", "note: device=a\\ b is not a node name",
                                  "note: channels=7 is not 1 or 2" })
            EXPECT_TRUE (contains (result.output, line)) << line << " in\n"
                                                         << result.output;
        // bypass is accepted as a mode; the whole file must match, so the comment, the damaged
        // lines and denoise=on stay byte for byte.
        ASSERT_EQ (mic ({ "mode", "bypass" }).exitCode, 0);
        EXPECT_EQ (settings(), "# mine\nmode=bypass\ndevice=a b\nchannels=7\ndenoise=on\n") << "mode changes the mode alone";
    }

    TEST_F (MicCommand, TheNoiseReductionIsSavedKeptAndShown)
    {
        // Off unless asked for; on --denoise saves it on, and on without it keeps what is saved.
        auto result = mic ({ "on", "--channels", "1" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        // Even without --denoise, on writes denoise=off explicitly rather than leaving the key
        // out.
        EXPECT_EQ (setting (settings(), "denoise"), "off");
        EXPECT_TRUE (contains (mic ({ "status" }).output, "\nnoise reduction: off\n"));

        // --denoise takes no value: "--denoise on" and "--denoise=strong" are refused in the
        // refusal test.
        result = mic ({ "on", "--denoise", "--mode", "Gentle" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_TRUE (contains (result.output, "noise reduction")) << result.output;
        EXPECT_EQ (setting (settings(), "denoise"), "on");
        // Each of these runs leaves denoise=on: a plain on, an on with only a mode, and a mode
        // change.
        for (const std::vector<std::string> keeps : { std::vector<std::string> { "on" }, { "on", "--mode", "Powerful" }, { "mode", "Medium" } })
        {
            mic (keeps);
            EXPECT_EQ (setting (settings(), "denoise"), "on") << keeps.back();
        }
        result = mic ({ "status" });
        for (const auto* line : { "\nnoise reduction: on\n", "\nmode: Medium\n", "\nrunning: no: PipeWire is not running\n" })
            EXPECT_TRUE (contains (result.output, line)) << line << " in\n"
                                                         << result.output;

        // denoise changes that key alone (in any case), also while off, and turns nothing on.
        ASSERT_EQ (mic ({ "off" }).exitCode, 0);
        auto expected = settings();
        // OFF in capitals is accepted; the saved value is lower case, as the expected text below
        // shows.
        result = mic ({ "denoise", "OFF" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "Murlane Microphone is off")) << result.output;
        // 10 is the length of "denoise=on": only that line changes, and off's missing start entry
        // must stay missing.
        expected.replace (expected.find ("denoise=on"), 10, "denoise=off");
        EXPECT_EQ (settings(), expected);
        EXPECT_FALSE (fs::exists (autostartFile()));
        ASSERT_EQ (mic ({ "denoise", "on" }).exitCode, 0);
        EXPECT_EQ (setting (settings(), "denoise"), "on");

        // A damaged value counts as off, and status says so.
        writeText (settingsFile(), "mode=Medium\ndenoise=yes\n");
        result = mic ({ "status" });
        for (const auto* line : { "\nnoise reduction: off\n", "\nnote: denoise=yes is not on or off: off is used\n" })
            EXPECT_TRUE (contains (result.output, line)) << line << " in\n"
                                                         << result.output;
    }

    TEST_F (MicCommand, RefusesWhatCouldReachAFileOrTheShell)
    {
        // The baseline that every refused case is compared against: Gentle, mono, and an autostart
        // entry because no user manager answers.
        ASSERT_EQ (mic ({ "on", "--mode", "Gentle", "--channels", "1" }).exitCode, 4);
        const auto saved = settings();
        const auto entry = readText (autostartFile());
        const auto injected = scratch.path ("injected");
        // A text that closes a quoted value in a PipeWire configuration and adds a context.exec
        // creating the file injected; if a refused argument reached a written file and was run,
        // injected would exist.
        const std::string breakOut = "\" } ] context.exec = [ { path = \"/bin/sh\" args = \"-c 'touch " + injected + "'\" } ] #";

        // Status 2: a bad command line. Status 4: a text that is no node name, which only
        // a running PipeWire could match with a microphone's description.
        const std::vector<std::pair<int, std::vector<std::string>>> refused {
            { 2, { "mode", "Medium" + breakOut } },
            { 2, { "mode", "$(touch " + injected + ")" } },
            { 2, { "mode", "Medium; touch " + injected } },
            { 2, { "mode", "`touch " + injected + "`" } },
            { 2, { "mode", "" } },
            { 2, { "mode", "Medium\n" } },
            { 2, { "mode", "Loud" } },
            { 2, { "mode", "3" } },
            { 2, { "mode", "Medium", "Gentle" } },
            { 2, { "on", "--mode", "0.333333343" } },
            { 4, { "on", "--device", "mic" + breakOut } },
            { 4, { "on", "--device", "$(touch " + injected + ")" } },
            { 2, { "on", "--device", "mic\n                node.passive = false" } },
            { 2, { "on", "--device", "mic\r" } },
            { 4, { "on", "--device", "a b" } },
            { 4, { "on", "--device", "mic/\\/&" } },
            { 4, { "on", "--device", "../../etc" } },
            { 4, { "on", "--device", "-v" } },
            { 2, { "on", "--device", "" } },
            { 2, { "on", "--device", std::string (256, 'a') } },
            { 2, { "on", "--device", "murlane_microphone" } },
            { 2, { "on", "--device", "murlane_microphone.capture" } },
            { 2, { "on", "--channels", "3" } },
            { 2, { "on", "--channels", "1; touch " + injected } },
            { 2, { "on", "--denoise=strong" } },
            { 2, { "on", "--denoise", "on" } },
            { 2, { "denoise" } },
            { 2, { "denoise", "strong" } },
            { 2, { "denoise", "1" } },
            { 2, { "denoise", "on", "off" } },
            { 2, { "denoise", "on; touch " + injected } },
            { 2, { "denoise", "$(touch " + injected + ")" } },
            { 2, { "on", "--device" } },
            { 2, { "on", "--unknown" } },
            { 2, { "off", "now" } },
            { 2, { "status", "all" } },
            { 2, { "list", "all" } },
            { 2, { "run", "now" } },
            { 2, { "bogus" } },
            { 2, {} },
        };

        // Every case runs against the same saved file and entry; one that writes anything fails
        // its own check and also every case after it.
        for (const auto& [status, arguments] : refused)
        {
            // Brackets around each argument make empty arguments, spaces and trailing newlines
            // visible in a failure message.
            std::string shown;
            for (const auto& argument : arguments)
                shown += "[" + argument + "] ";
            const auto result = mic (arguments);
            EXPECT_EQ (result.exitCode, status) << shown << result.output;
            // Every refusal must print a line starting "murlane-mic: " that gives the reason.
            EXPECT_TRUE (contains (result.output, "murlane-mic: ")) << shown << "says why";
            EXPECT_EQ (settings(), saved) << shown;
            EXPECT_EQ (readText (autostartFile()), entry) << shown;
            EXPECT_FALSE (fs::exists (injected)) << shown;
        }
    }

    TEST_F (MicCommand, WritesTheSettingsThroughLinks)
    {
        // A dotfiles manager's links: the file at their end is written, the links stay.
        struct Case
        {
            const char* name;
            std::vector<std::pair<std::string, std::string>> links; // link -> what it points at, in order
            std::string target;
        };
        // The relative case resolves "../dotfiles" from this folder, so it needs configHome's
        // parent to be the folder that scratch.path names into.
        const auto home = scratch.configHome();
        const auto dotfiles = scratch.path ("dotfiles");
        const std::vector<Case> cases {
            { "absolute link", { { home + "/murlane-mic.conf", dotfiles + "/absolute.conf" } }, dotfiles + "/absolute.conf" },
            { "relative link", { { home + "/murlane-mic.conf", "../dotfiles/relative.conf" } }, dotfiles + "/relative.conf" },
            { "link to a link", { { dotfiles + "/middle.conf", "end.conf" }, { home + "/murlane-mic.conf", dotfiles + "/middle.conf" } }, dotfiles + "/end.conf" },
            { "link to no file yet", { { home + "/murlane-mic.conf", dotfiles + "/new/later.conf" } }, dotfiles + "/new/later.conf" },
        };

        // Each case starts from nothing: the dotfiles folder and the settings path are removed, so
        // no link or file from the previous case remains.
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            fs::remove_all (dotfiles);
            fs::remove (settingsFile());
            fs::create_directories (dotfiles);
            // Only the last case has no file at the end of its link; there the command must create
            // it, and its folder new/ as well, for the text read below to exist.
            const bool targetExists = std::string (c.name) != "link to no file yet";
            if (targetExists)
            {
                // Permissions 0600 are set so the test can tell whether writing through the link
                // keeps them or leaves a new file's defaults.
                writeText (c.target, "# kept\nmode=Gentle\ndevice=\nchannels=1\n");
                ::chmod (c.target.c_str(), 0600);
            }
            // Relative targets resolve from the link's own folder: end.conf beside middle.conf in
            // dotfiles.
            for (const auto& [link, pointsAt] : c.links)
                fs::create_symlink (pointsAt, link);

            const auto result = mic ({ "mode", "Powerful" });
            EXPECT_EQ (result.exitCode, 0) << result.output;
            for (const auto& link : c.links)
                EXPECT_TRUE (fs::is_symlink (link.first)) << link.first << " is still a link";
            const auto text = readText (c.target);
            EXPECT_EQ (setting (text, "mode"), "Powerful") << text;
            if (targetExists)
            {
                // The whole text must match: the comment and the other lines untouched, only
                // mode's value changed.
                EXPECT_EQ (text, "# kept\nmode=Powerful\ndevice=\nchannels=1\n");
                EXPECT_EQ (fs::status (c.target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                    << "the file keeps its permissions";
            }
            // Any name in the target's folder containing ".conf." counts as a leftover of the
            // write.
            for (const auto& entry : fs::directory_iterator (fs::path (c.target).parent_path()))
                EXPECT_EQ (entry.path().string().find (".conf."), std::string::npos) << "a temporary file left: " << entry.path();
        }
    }

    TEST_F (MicCommand, StartsAsASystemdUserServiceWithoutRestartingPipeWire)
    {
        // murlane-mic as installed at paths with characters that the start
        // entries must quote, or that systemd cannot take at all.
        const auto installAt = [&] (const std::string& name) {
            const auto installed = scratch.path (name);
            fs::create_directories (installed);
            fs::copy (fs::path (MURLANE_MIC_COMMAND).parent_path().parent_path(), installed, fs::copy_options::recursive);
            return installed + "/bin/murlane-mic";
        };
        // The name holds a space, a percent sign, a dollar and a backtick: all of them can be
        // written quoted or escaped in a unit and a desktop entry.
        const auto command = installAt ("a b%c$d`e");

        // With a user manager that answers, on writes and enables the unit instead of the
        // autostart entry.
        scratch.writeProgram ("systemctl", userManager);
        auto result = mic ({ "on", "--mode", "Gentle", "--channels", "2" }, command);
        EXPECT_EQ (result.exitCode, 4) << result.output;
        ASSERT_TRUE (fs::exists (unitFile())) << result.output;
        EXPECT_FALSE (fs::exists (autostartFile()));
        EXPECT_TRUE (contains (systemctlCalls(), "--user enable --quiet murlane-microphone.service\n")) << systemctlCalls();

        // systemd's own check of the unit: it parses, and its ExecStart names an executable.
        const auto verified = scratch.run ({ "systemd-analyze", "--user", "verify", unitFile() });
        // A run that reports -1 with no output is taken as the tool being absent: the check is
        // skipped with a note instead of failing.
        if (verified.exitCode == -1 && verified.output.empty())
            std::cout << "systemd-analyze is not installed: the unit is not verified\n";
        else
        {
            EXPECT_EQ (verified.exitCode, 0) << verified.output;
            // The output must be empty: even a warning from verify fails the test.
            EXPECT_EQ (verified.output, "") << readText (unitFile());
        }

        result = mic ({ "mode", "powerful" }, command);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        result = mic ({ "status" }, command);
        EXPECT_TRUE (contains (result.output, "the systemd user service murlane-microphone.service")) << result.output;

        // The log's size before off marks where off's own calls begin.
        const auto callsBeforeOff = systemctlCalls().size();
        result = mic ({ "off" }, command);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (fs::exists (unitFile()));
        const auto offCalls = systemctlCalls().substr (callsBeforeOff);
        for (const auto* call : { "--user stop murlane-microphone.service\n", "--user disable --quiet murlane-microphone.service\n" })
            EXPECT_TRUE (contains (offCalls, call)) << call << " in\n"
                                                    << offCalls;

        // A path with a quote or a backslash, which systemd cannot run: the
        // background process and its autostart entry, which the desktop's own
        // check accepts, instead.
        const auto unnameable = installAt ("f\"g'h\\i%j$k`l m");
        // No unit may be written here; the same on falls back to the background process started by
        // the autostart entry.
        result = mic ({ "on" }, unnameable);
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_TRUE (contains (result.output, "systemd cannot run a program whose path holds a quote or a backslash")) << result.output;
        EXPECT_FALSE (fs::exists (unitFile()));
        ASSERT_TRUE (fs::exists (autostartFile()));
        const auto validated = scratch.run ({ "desktop-file-validate", autostartFile() });
        EXPECT_EQ (validated.exitCode, 0) << validated.output << readText (autostartFile());
        EXPECT_EQ (validated.output, "") << readText (autostartFile());
        // The Exec line runs the command with run, and the path is closed by a double quote, so it
        // is written quoted.
        EXPECT_TRUE (contains (readText (autostartFile()), "/bin/murlane-mic\" run\n")) << readText (autostartFile());

        // Never a restart or a stop of PipeWire, its session manager or its PulseAudio server.
        std::istringstream calls (systemctlCalls());
        // is-active only asks and may name pipewire; every other call recorded in this test, from
        // all its runs, must name neither pipewire nor wireplumber.
        for (std::string call; std::getline (calls, call);)
            if (! contains (call, "is-active"))
                EXPECT_FALSE (std::regex_search (call, std::regex ("pipewire|wireplumber"))) << call;
    }

    TEST_F (MicCommand, MovesTheOldSettingOnceAndRestartsPipeWireThatOnce)
    {
        scratch.writeProgram ("systemctl", userManager);
        // The older command's drop-in in PipeWire's own configuration folder; writeText needs its
        // folders to exist already.
        const auto old = scratch.configHome() + "/pipewire/pipewire.conf.d/murlane-microphone.conf";
        // What the older murlane-mic wrote, its lines that matter.
        writeText (old, "context.modules = [\n    {   name  = libpipewire-module-filter-chain\n        args = {\n"
                        "            audio.channels   = 1\n                        control = { \"mode\" = 0.333333343 }\n"
                        "                target.object = \"alsa_input.usb-mic\"\n        }\n    }\n]\n");

        // The move restarts PipeWire although --no-restart is given, as the output and the call
        // log below show.
        auto result = mic ({ "on", "--no-restart" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_FALSE (fs::exists (old));
        EXPECT_TRUE (contains (result.output, "PipeWire is restarted this once")) << result.output;
        // The old control value 0.333333343 is read back as Powerful, 3/9 in single precision, the
        // placement checked in ProcessRunsTheModesValueAndTheGraph.
        EXPECT_EQ (setting (settings(), "mode"), "Powerful");
        EXPECT_EQ (setting (settings(), "device"), "alsa_input.usb-mic");
        EXPECT_EQ (setting (settings(), "channels"), "1");
        // try-restart restarts only the units that are already running.
        const std::string restart = "--user try-restart pipewire.service pipewire-pulse.service wireplumber.service\n";
        EXPECT_TRUE (contains (systemctlCalls(), restart)) << systemctlCalls();

        for (const auto& again : { std::vector<std::string> { "on" }, { "mode", "Gentle" }, { "off" } })
        {
            result = mic (again);
            EXPECT_FALSE (contains (result.output, "Moved")) << result.output;
        }
        const auto calls = systemctlCalls();
        // find equals rfind only when the restart line occurs exactly once in the whole log,
        // across the on, mode and off runs.
        EXPECT_EQ (calls.find (restart), calls.rfind (restart)) << "one restart only:\n"
                                                                << calls;

        // Without a user manager nothing can be restarted: said so.
        scratch.writeProgram ("systemctl", noUserManager);
        // The old file comes back after ours exists; off must still delete it, say that it cannot
        // restart, and keep mode=Gentle from the run above.
        writeText (old, "context.modules = [ ]\n");
        result = mic ({ "off" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (fs::exists (old));
        EXPECT_TRUE (contains (result.output, "stays in PipeWire until PipeWire restarts")) << result.output;
        EXPECT_EQ (setting (settings(), "mode"), "Gentle") << "the settings of ours win over an old one";
    }

    TEST_F (MicCommand, ProcessRunsTheModesValueAndTheGraph)
    {
        // Stand-ins: a PipeWire that answers, and a pipewire that keeps the configuration it was given.
        scratch.writeProgram ("pw-cli", "#!/bin/sh\nexit 0\n");
        // The pipewire script copies its second argument, taken as the configuration path, to
        // given.conf beside itself and ends at once.
        scratch.writeProgram ("pipewire", "#!/bin/sh\ncp \"$2\" \"$(dirname \"$0\")/given.conf\"\n");
        const auto given = [&] { return readText (scratch.programsFolder() + "/given.conf"); };
        // given.conf is removed first, so a run that never reaches pipewire cannot pass on the
        // previous run's file.
        const auto runOnce = [&] {
            fs::remove (scratch.programsFolder() + "/given.conf");
            const auto result = mic ({ "run" });
            EXPECT_EQ (result.exitCode, 7) << "the stand-in ends at once";
            return given();
        };

        // The value of mode k is k/9 in single precision, as the plug-in places its modes.
        // Mode names in any case.
        const char* const names[][2] = { { "bypass", "BYPASS" }, { "Gentle", "gentle" }, { "Medium", "mEdIuM" }, { "Powerful", "Powerful" } };
        // The command gets the odd-case spelling names[k][1], and the canonical spelling
        // names[k][0] must be saved.
        for (int k = 0; k < 4; ++k)
        {
            // For k = 3: 3.0f / 9.0f; computed in float so it matches the single-precision value
            // the graph must hold.
            const float expected = static_cast<float> (k) / 9.0f;
            const auto* name = names[k][1];
            ASSERT_EQ (mic ({ "mode", name }).exitCode, 0) << name;
            EXPECT_EQ (setting (settings(), "mode"), names[k][0]);
            std::smatch value;
            const auto text = runOnce();
            // The capture takes digits and dots only, so a sign or an exponent in the written
            // value makes the search fail.
            ASSERT_TRUE (std::regex_search (text, value, std::regex ("control = \\{ \"mode\" = ([0-9.]+) \\}"))) << text;
            // Compared bit for bit after strtof, so the printed decimal must read back as exactly
            // the same float, not one merely close to it.
            EXPECT_EQ (bitsOf (std::strtof (value[1].str().c_str(), nullptr)), bitsOf (expected)) << name << " gives " << value[1];
        }

        // Mono: a copy node feeds both plug-in inputs; stereo: the plug-in's inputs are the graph's.
        writeText (settingsFile(), "mode=Medium\ndevice=alsa_input.usb-mic\nchannels=1\n");
        // Mono: the graph's single input is split's, and split's output also feeds the plug-in's
        // second input; only one plug-in output leaves the graph.
        auto text = runOnce();
        for (const auto* part : { "audio.channels   = 1\n", "audio.position   = [ MONO ]", "inputs  = [ \"split:In\" ]",
                                  "{ output = \"split:Out\" input = \"murlane:audio_in_2\" }", "outputs = [ \"murlane:audio_out_1\" ]",
                                  "\n                target.object = \"alsa_input.usb-mic\"\n", "plugin  = \"" MURLANE_LV2_URI "\"" })
            EXPECT_TRUE (contains (text, part)) << part << " in\n"
                                                << text;
        EXPECT_TRUE (contains (text, "name = libpipewire-module-filter-chain\n        args = {"))
            << "no nofail: a plug-in that cannot be loaded ends the process (not PipeWire, which it is no part of)\n"
            << text;

        // An empty device leaves target.object written but commented out, with an empty value.
        writeText (settingsFile(), "mode=Medium\ndevice=\nchannels=2\n");
        text = runOnce();
        for (const auto* part : { "audio.channels   = 2\n", "inputs  = [ \"murlane:audio_in_1\" \"murlane:audio_in_2\" ]",
                                  "outputs = [ \"murlane:audio_out_1\" \"murlane:audio_out_2\" ]", "#target.object = \"\"" })
            EXPECT_TRUE (contains (text, part)) << part << " in\n"
                                                << text;
        // Stereo has no copy node: the plug-in's two inputs are the graph's inputs.
        EXPECT_FALSE (contains (text, "split")) << text;
        EXPECT_FALSE (contains (text, "denoise")) << "without the noise reduction, the graph of the effect alone\n"
                                                  << text;

        // With the noise reduction: its stage in front, switched on, its outputs into the effect's inputs.
        const std::string stage = "name    = denoise\n                        plugin  = \"" MURLANE_DENOISE_LV2_URI "\"\n"
                                  "                        control = { \"enabled\" = 1 }";
        // Its two outputs feed the effect's two inputs one to one.
        const std::string between = "{ output = \"denoise:audio_out_1\" input = \"murlane:audio_in_1\" }\n"
                                    "                    { output = \"denoise:audio_out_2\" input = \"murlane:audio_in_2\" }";
        writeText (settingsFile(), "mode=Medium\ndevice=\nchannels=2\ndenoise=on\n");
        text = runOnce();
        for (const auto& part : { stage, between, std::string ("inputs  = [ \"denoise:audio_in_1\" \"denoise:audio_in_2\" ]"),
                                  std::string ("outputs = [ \"murlane:audio_out_1\" \"murlane:audio_out_2\" ]") })
            EXPECT_TRUE (contains (text, part)) << part << " in\n"
                                                << text;
        // The denoise node must be written before the effect node.
        EXPECT_LT (text.find ("name    = denoise"), text.find ("name    = murlane")) << "in front of the effect";

        writeText (settingsFile(), "mode=Medium\ndevice=\nchannels=1\ndenoise=on\n");
        // Mono with the noise reduction: split's output feeds both denoise inputs, while the
        // graph's output is still the effect's first output alone.
        text = runOnce();
        for (const auto& part : { stage, between, std::string ("inputs  = [ \"split:In\" ]"),
                                  std::string ("{ output = \"split:Out\" input = \"denoise:audio_in_1\" }\n"
                                               "                    { output = \"split:Out\" input = \"denoise:audio_in_2\" }"),
                                  std::string ("outputs = [ \"murlane:audio_out_1\" ]") })
            EXPECT_TRUE (contains (text, part)) << part << " in\n"
                                                << text;
    }

    TEST_F (MicCommand, InstalledCommandFindsItsParts)
    {
        // Both layouts of cmake --install (the home folder's and the system's),
        // and so the package's: the installed command runs with its installed parts.
        const std::string home (MURLANE_HOME_PREFIX);
        // Counts the layouts so that each install goes to its own destination folder.
        int layout = 0;

        for (const auto& [prefix, command] : { std::pair<std::string, std::string> { home, ".local/bin/murlane-mic" },
                                               std::pair<std::string, std::string> { "/usr", "bin/murlane-mic" } })
        {
            // A home prefix that is empty or "/" gives no separate home layout, and that layout is
            // skipped.
            if (prefix.empty() || prefix == "/")
                continue;
            SCOPED_TRACE ("prefix " + prefix);
            const auto destination = scratch.path ("installed-" + std::to_string (++layout));
            // With DESTDIR, cmake installs under destination, so the command is found at
            // destination + prefix + "/" + command.
            const auto installed = scratch.run ({ "env", "DESTDIR=" + destination, MURLANE_CMAKE, "--install", MURLANE_BINARY_DIR, "--prefix", prefix }, 120.0);
            ASSERT_EQ (installed.exitCode, 0) << installed.output;

            // The settings are removed so that mode=Powerful can only come from this layout's
            // installed command.
            fs::remove (settingsFile());
            const auto on = mic ({ "on", "--mode", "Powerful", "--channels", "1" }, destination + prefix + "/" + command);
            EXPECT_EQ (on.exitCode, 4) << on.output;
            EXPECT_EQ (setting (settings(), "mode"), "Powerful");
        }
    }
} // namespace
} // namespace murlane::pwtest
