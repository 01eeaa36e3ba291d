// murlane-mic without a PipeWire: what it writes into the user's PipeWire
// configuration for on, mode and off, what status reads back, and what it
// refuses. It runs in a scratch configuration and runtime folder (no PipeWire
// there: the live parts find none).
#include "pipewire/PrivatePipeWire.h"
#include "plugin/FloatBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace murlane::pwtest
{
namespace
{
    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    /** The value of the plug-in's "mode" control in a configuration; empty when there is not exactly one. */
    std::string modeValue (const std::string& config)
    {
        const std::string key = "control = { \"mode\" = ";
        const auto at = config.find (key);
        if (at == std::string::npos || config.find (key, at + 1) != std::string::npos)
            return {};
        const auto start = at + key.size();
        return config.substr (start, config.find (' ', start) - start);
    }

    class MicCommand : public ::testing::Test
    {
    protected:
        PrivatePipeWire scratch { 256 }; // never started: only its folders and environment

        std::string config() const { return scratch.configHome() + "/pipewire/pipewire.conf.d/murlane-microphone.conf"; }

        RunResult mic (std::vector<std::string> arguments, const std::string& command = MURLANE_MIC_COMMAND) const
        {
            arguments.insert (arguments.begin(), command);
            return scratch.run (arguments);
        }
    };

    TEST_F (MicCommand, OnModeStatusAndOff)
    {
        auto result = mic ({ "on", "--mode", "Gentle", "--channels", "1", "--no-restart" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        auto text = readText (config());
        EXPECT_EQ (modeValue (text), "0.111111112");
        EXPECT_TRUE (contains (text, "audio.channels   = 1")) << text;
        EXPECT_TRUE (contains (text, "inputs  = [ \"split:In\" ]")) << "the mono graph";
        EXPECT_TRUE (contains (text, "#target.object = \"\"")) << "the default microphone";
        EXPECT_TRUE (contains (text, "plugin  = \"" MURLANE_LV2_URI "\""));

        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 0);
        for (const auto* line : { "Murlane Microphone: on", "mode: Gentle", "microphone: default", "channels: 1", "running in PipeWire: no" })
            EXPECT_TRUE (contains (result.output, line)) << line << " in\n"
                                                         << result.output;

        // A mode change touches the mode line alone; with no PipeWire it is only saved.
        const auto before = readText (config());
        result = mic ({ "mode", "Powerful" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "saved")) << result.output;
        text = readText (config());
        EXPECT_EQ (modeValue (text), "0.333333343");
        auto expected = before;
        expected.replace (expected.find ("\"mode\" = 0.111111112") + 9, 11, "0.333333343");
        EXPECT_EQ (text, expected);

        // on again: stereo, on a named microphone, the default mode.
        for (const std::string device : { "alsa_input.pci-0000_00_1f.3.analog-stereo", "bluez_input.AA:BB:CC:DD:EE:FF.0",
                                          "alsa_input.usb-Mic_Co._Mic+-00.mono-fallback", "42" })
        {
            result = mic ({ "on", "--device", device, "--channels", "2", "--no-restart" });
            ASSERT_EQ (result.exitCode, 0) << device << ": " << result.output;
            text = readText (config());
            EXPECT_TRUE (contains (text, "\n                target.object = \"" + device + "\"\n")) << text;
            EXPECT_TRUE (contains (text, "audio.channels   = 2"));
            EXPECT_EQ (modeValue (text), "0.222222224");
            EXPECT_TRUE (contains (mic ({ "status" }).output, "microphone: " + device + "\n"));
        }

        result = mic ({ "off", "--no-restart" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (std::filesystem::exists (config()));
        EXPECT_TRUE (contains (mic ({ "status" }).output, "Murlane Microphone: off"));
        EXPECT_EQ (mic ({ "off", "--no-restart" }).exitCode, 0) << "off when off";

        result = mic ({ "mode", "Gentle" });
        EXPECT_EQ (result.exitCode, 1) << "no mode change when off";
        EXPECT_TRUE (contains (result.output, "murlane-mic on --mode Gentle")) << result.output;
        EXPECT_FALSE (std::filesystem::exists (config()));
    }

    TEST_F (MicCommand, OnWithoutPipeWireChoosesStereo)
    {
        const auto result = mic ({ "on", "--no-restart" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "--channels 1")) << "says how to choose mono: " << result.output;
        EXPECT_TRUE (contains (readText (config()), "audio.channels   = 2"));
    }

    TEST_F (MicCommand, ModeValuesAreTheParametersPositions)
    {
        // The value of mode k is k/9 in single precision, as the plug-in places its modes.
        ASSERT_EQ (mic ({ "on", "--no-restart", "--channels", "2" }).exitCode, 0);
        const char* const names[][3] = { { "bypass", "BYPASS", "Bypass" }, { "Gentle", "gentle", "GENTLE" }, { "Medium", "medium", "mEdIuM" }, { "Powerful", "powerful", "POWERFUL" } };

        for (int k = 0; k < 4; ++k)
        {
            const float expected = static_cast<float> (k) / 9.0f;

            for (const auto* name : names[k])
            {
                const auto result = mic ({ "mode", name });
                ASSERT_EQ (result.exitCode, 0) << name << ": " << result.output;
                const auto text = modeValue (readText (config()));
                const float value = std::strtof (text.c_str(), nullptr);
                EXPECT_EQ (bitsOf (value), bitsOf (expected)) << name << " gives " << text;
                EXPECT_TRUE (contains (mic ({ "status" }).output, std::string ("mode: ") + names[k][0] + "\n"));
            }
        }
    }

    TEST_F (MicCommand, RefusesNamesThatCouldReachTheConfigurationOrTheShell)
    {
        ASSERT_EQ (mic ({ "on", "--mode", "Gentle", "--no-restart", "--channels", "1" }).exitCode, 0);
        const auto saved = readText (config());
        const auto injected = scratch.path ("injected");
        const std::string breakOut = "\" } ] context.exec = [ { path = \"/bin/sh\" args = \"-c 'touch " + injected + "'\" } ] #";

        const std::vector<std::vector<std::string>> refused {
            { "mode", "Medium" + breakOut },
            { "mode", "$(touch " + injected + ")" },
            { "mode", "Medium; touch " + injected },
            { "mode", "`touch " + injected + "`" },
            { "mode", "" },
            { "mode", "Medium\n" },
            { "mode", "Loud" },
            { "mode", "3" },
            { "mode", "Medium", "Gentle" },
            { "on", "--mode", "0.333333343", "--no-restart" },
            { "on", "--device", "mic" + breakOut, "--no-restart" },
            { "on", "--device", "$(touch " + injected + ")", "--no-restart" },
            { "on", "--device", "mic\n                node.passive = false", "--no-restart" },
            { "on", "--device", "a b", "--no-restart" },
            { "on", "--device", "mic/\\/&", "--no-restart" },
            { "on", "--device", "../../etc", "--no-restart" },
            { "on", "--device", "-v", "--no-restart" },
            { "on", "--device", "", "--no-restart" },
            { "on", "--device", std::string (256, 'a'), "--no-restart" },
            { "on", "--device", "murlane_microphone", "--no-restart" },
            { "on", "--device", "murlane_microphone.capture", "--no-restart" },
            { "on", "--channels", "3", "--no-restart" },
            { "on", "--channels", "1; touch " + injected, "--no-restart" },
            { "on", "--device" },
            { "on", "--unknown" },
            { "off", "now" },
            { "status", "all" },
            { "bogus" },
            {},
        };

        for (const auto& arguments : refused)
        {
            std::string shown;
            for (const auto& argument : arguments)
                shown += "[" + argument + "] ";
            const auto result = mic (arguments);
            EXPECT_EQ (result.exitCode, 2) << shown << result.output;
            EXPECT_TRUE (contains (result.output, "murlane-mic: ")) << shown << "says why";
            EXPECT_EQ (readText (config()), saved) << shown;
            EXPECT_FALSE (std::filesystem::exists (injected)) << shown;
        }
    }

    TEST_F (MicCommand, InstalledCommandFindsItsTemplates)
    {
        // Both layouts of cmake --install (the home folder's and the system's),
        // and so the package's: the installed command writes the installed template.
        const std::string home (MURLANE_HOME_PREFIX);
        int layout = 0;

        for (const auto& [prefix, command] : { std::pair<std::string, std::string> { home, ".local/bin/murlane-mic" },
                                               std::pair<std::string, std::string> { "/usr", "bin/murlane-mic" } })
        {
            if (prefix.empty() || prefix == "/")
                continue;
            SCOPED_TRACE ("prefix " + prefix);
            const auto destination = scratch.path ("installed-" + std::to_string (++layout));
            const auto installed = scratch.run ({ "env", "DESTDIR=" + destination, MURLANE_CMAKE, "--install", MURLANE_BINARY_DIR, "--prefix", prefix }, 120.0);
            ASSERT_EQ (installed.exitCode, 0) << installed.output;

            std::filesystem::remove (config());
            const auto on = mic ({ "on", "--mode", "Powerful", "--channels", "1", "--no-restart" }, destination + prefix + "/" + command);
            EXPECT_EQ (on.exitCode, 0) << on.output;
            EXPECT_EQ (modeValue (readText (config())), "0.333333343");
        }
    }
} // namespace
} // namespace murlane::pwtest
