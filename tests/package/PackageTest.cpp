// Installing: cmake --install puts everything where the prefix says.
// The Debian package, as CPack built it from the build tree (the CTest
// fixture murlane_package_build): checked with lintian, unpacked into a
// scratch root the way dpkg does (dpkg-deb -x), and the plug-ins and programs
// used from there.
#include "host/HostTestSupport.h"
#include "support/Lv2Host.h"
#include "support/Vst2Host.h"

#include <gtest/gtest.h>

using hosttest::Channels;
using hosttest::modeValue;

namespace
{
struct RunResult
{
    int exitCode = -1;
    // output holds what the process printed; exitCode stays -1 when the command cannot start or is
    // still running when the wait ends.
    juce::String output;
};

// The output is read first and the exit code asked for afterwards, so exitCode is set only once
// the process has ended within timeoutMs (ten minutes by default).
RunResult run (const juce::StringArray& command, int timeoutMs = 600000)
{
    juce::ChildProcess process;
    RunResult result;

    // A command that cannot start gives exit code -1 and empty output, which each caller's check
    // then reports as a failure.
    if (! process.start (command))
        return result;

    result.output = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();

    return result;
}

class Package : public ::testing::Test
{
protected:
    // Runs once for the suite: the scratch file is turned into a folder, and the single package
    // found is unpacked into its "root" subfolder, which every test then reads through
    // installed().
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<juce::TemporaryFile>();
        scratch->getFile().createDirectory();

        const auto found = juce::File (MURLANE_TEST_PACKAGE_DIR).findChildFiles (juce::File::findFiles, false, "*.deb");

        // None or several packages leave package empty, so SetUp fails every test with the
        // folder's name rather than picking one of them.
        if (found.size() != 1)
            return;

        package = found[0];

        // A failed unpack also clears package, so the tests stop in SetUp instead of reporting
        // each missing file.
        if (run ({ "dpkg-deb", "-x", package.getFullPathName(), folder ("root").getFullPathName() }).exitCode != 0)
            package = juce::File();
    }

    static void TearDownTestSuite() { scratch.reset(); }

    // ASSERT ends the test here when the suite's setup found or unpacked no package.
    void SetUp() override
    {
        ASSERT_TRUE (package.existsAsFile()) << "no package in " << MURLANE_TEST_PACKAGE_DIR
                                             << " (the test murlane_package_build makes it)";
    }

    static juce::File folder (const char* name) { return scratch->getFile().getChildFile (name); }
    // A path inside the package, as it would be installed: "usr/bin/murlane" becomes the scratch
    // folder's root/usr/bin/murlane.
    static juce::File installed (const char* path) { return folder ("root").getChildFile (path); }

    // Static members are shared by every test of the suite and are set only in SetUpTestSuite.
    static inline std::unique_ptr<juce::TemporaryFile> scratch;
    static inline juce::File package;
};
}

TEST_F (Package, HoldsTheThreeFormatsTheProgramsAndTheirDocuments)
{
    for (const char* path : { "usr/lib/vst3/Tavrik Murlane.vst3/Contents/x86_64-linux/Tavrik Murlane.so",
                              "usr/lib/lxvst/Tavrik Murlane.so",
                              "usr/lib/lv2/Tavrik Murlane.lv2/libTavrik Murlane.so",
                              "usr/lib/lv2/Tavrik Murlane.lv2/manifest.ttl",
                              "usr/lib/lv2/Tavrik Murlane.lv2/dsp.ttl",
                              "usr/lib/lv2/Tavrik Murlane.lv2/ui.ttl",
                              "usr/lib/lv2/Tavrik Murlane Denoise.lv2/murlane-denoise.so",
                              "usr/lib/lv2/Tavrik Murlane Denoise.lv2/manifest.ttl",
                              "usr/lib/lv2/Tavrik Murlane Denoise.lv2/dsp.ttl",
                              "usr/bin/murlane",
                              "usr/bin/murlane-render",
                              "usr/share/man/man1/murlane.1.gz",
                              "usr/share/man/man1/murlane-render.1.gz",
                              "usr/share/applications/murlane.desktop",
                              "usr/share/icons/hicolor/96x96/apps/murlane.png",
                              "usr/share/doc/tavrik-murlane/copyright",
                              "usr/share/doc/tavrik-murlane/changelog.gz" })
        EXPECT_TRUE (installed (path).existsAsFile()) << path;

    // The dependencies come from what the binaries link (dpkg-shlibdeps gives versions).
    const auto depends = run ({ "dpkg-deb", "--field", package.getFullPathName(), "Depends" });
    // The "(>= " after each name shows that a version was given for the dependency, not only the
    // package's name.
    EXPECT_TRUE (depends.output.contains ("libc6 (>= ")) << depends.output;
    EXPECT_TRUE (depends.output.contains ("libstdc++6 (>= ")) << depends.output;
    EXPECT_TRUE (depends.output.contains ("libspeexdsp1 (>= ")) << depends.output; // the noise reduction

    // The renderer's readers and writers beyond libsndfile: FFmpeg's libraries
    // (whose Debian packages bring LAME, libopus and libvorbis) and libsoxr.
    for (const auto* library : { "libavformat", "libavcodec", "libavutil", "libswresample", "libsoxr0" })
        EXPECT_TRUE (depends.output.contains (library)) << library << ": " << depends.output;

    // Trimmed because the field is printed with a line break after it.
    EXPECT_EQ (run ({ "dpkg-deb", "--field", package.getFullPathName(), "Version" }).output.trim(), MURLANE_VERSION);
}

TEST_F (Package, LintianFindsNoErrors)
{
    // Skips instead of failing, so that machines without lintian can still run the other package
    // tests.
    if (! juce::File ("/usr/bin/lintian").existsAsFile())
        GTEST_SKIP() << "lintian is not installed";

    // A display limit of 0 keeps lintian from cutting repeated tags short, so every error line
    // reaches the check below.
    const auto lintian = run ({ "lintian", "--tag-display-limit", "0", package.getFullPathName() });
    const auto lines = juce::StringArray::fromLines (lintian.output);

    // Only lines tagged "E:" fail the test; warnings and notes pass.
    for (const auto& line : lines)
        EXPECT_FALSE (line.startsWith ("E:")) << line;

    // Warnings are listed for the reader of the test log.
    std::cout << lintian.output << std::flush;
}

TEST_F (Package, PluginsLoadAndRenderFromWhereThePackagePutsThem)
{
    const auto input = hosttest::makeTestSignal (2, 20000);
    // The reference: the same signal rendered directly in mode 3 in blocks of 512, which each
    // format below must match bit for bit.
    const auto expected = hosttest::renderDirect (input, modeValue (3), 512);

    {
        SCOPED_TRACE ("VST3");
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        // The bundle folder is given, not the .so inside it, and exactly one plug-in must be found
        // in it.
        format.findAllTypesForFile (found, installed ("usr/lib/vst3/Tavrik Murlane.vst3").getFullPathName());
        ASSERT_EQ (found.size(), 1);
        EXPECT_EQ (found[0]->name, "Tavrik Murlane");

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], hosttest::testSampleRate, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_TRUE (hosttest::sameBits (expected, hosttest::renderVst3 (*instance, input, modeValue (3), 512)));
    }

    {
        SCOPED_TRACE ("LV2");
        // The plug-in is found by its folder and URI, with the host offering every feature it has.
        murlane::test::Lv2Host host (installed ("usr/lib/lv2/Tavrik Murlane.lv2").getFullPathName().toStdString(),
                                     "https://www.tavrik-audio.com/plugins/murlane", hosttest::testSampleRate,
                                     murlane::test::Lv2Host::Features::full);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        host.setControl ("mode", modeValue (3));
        EXPECT_TRUE (hosttest::sameBits (expected, host.process (input, 512)));
    }

    {
        SCOPED_TRACE ("LV2 of the noise reduction");
        murlane::test::Lv2Host host (installed ("usr/lib/lv2/Tavrik Murlane Denoise.lv2").getFullPathName().toStdString(),
                                     "https://www.tavrik-audio.com/plugins/murlane-denoise", hosttest::testSampleRate,
                                     murlane::test::Lv2Host::Features::none);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        // One run before the latency is read, so the plug-in has set its output control.
        host.process (input, 512);
        EXPECT_EQ (host.getControl ("latency"), 959.0f);
    }

    {
        SCOPED_TRACE ("VST2");
        murlane::test::Vst2Host host (installed ("usr/lib/lxvst/Tavrik Murlane.so").getFullPathName().toStdString());
        ASSERT_TRUE (host.isOpen()) << host.getError();
        host.setSampleRate (hosttest::testSampleRate);
        // Parameter 0 takes the mode.
        host.setParameter (0, modeValue (3));
        EXPECT_TRUE (hosttest::sameBits (expected, host.render (input, 512)));
    }
}

TEST_F (Package, ProgramsRunFromWhereThePackagePutsThem)
{
    const auto version = run ({ installed ("usr/bin/murlane").getFullPathName(), "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // The whole output, trimmed, must be just the program's name and version.
    EXPECT_EQ (version.output.trim(), "murlane 1.0.0");

    const auto help = run ({ installed ("usr/bin/murlane-render").getFullPathName(), "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("murlane-render")) << help.output;
}

TEST (Install, LayoutFollowsThePrefix)
{
    // The home folder when the build was configured (empty without HOME: then
    // only the system layout is there to test).
    const juce::String home (MURLANE_HOME_PREFIX);

    // Each prefix with files expected under it; the first two come from the configured home
    // folder, with and without a trailing slash.
    const struct
    {
        juce::String prefix;
        juce::StringArray expected; // relative to the prefix
    } cases[] = {
        { home, { ".vst3/Tavrik Murlane.vst3/Contents/x86_64-linux/Tavrik Murlane.so", ".vst/Tavrik Murlane.so", ".lv2/Tavrik Murlane.lv2/dsp.ttl", ".local/bin/murlane", ".local/bin/murlane-render", ".local/share/man/man1/murlane.1.gz", ".local/share/applications/murlane.desktop", ".local/share/icons/hicolor/96x96/apps/murlane.png" } },
        { home + "/", { ".lv2/Tavrik Murlane.lv2/manifest.ttl", ".lv2/Tavrik Murlane Denoise.lv2/manifest.ttl", ".local/bin/murlane" } },
        { "/usr", { "lib/vst3/Tavrik Murlane.vst3/Contents/x86_64-linux/Tavrik Murlane.so", "lib/lxvst/Tavrik Murlane.so", "lib/lv2/Tavrik Murlane.lv2/libTavrik Murlane.so", "bin/murlane", "bin/murlane-render", "share/man/man1/murlane-render.1.gz", "share/doc/tavrik-murlane/copyright", "share/applications/murlane.desktop", "share/icons/hicolor/96x96/apps/murlane.png" } },
        { "/usr/local", { "lib/lv2/Tavrik Murlane.lv2/ui.ttl", "lib/lv2/Tavrik Murlane Denoise.lv2/murlane-denoise.so", "bin/murlane-render" } },
    };

    for (const auto& c : cases)
    {
        // An empty home gives "" and "/", which are skipped, leaving only the system prefixes.
        if (c.prefix.isEmpty() || c.prefix == "/")
            continue;

        SCOPED_TRACE ("prefix " + c.prefix);
        const juce::TemporaryFile destination;
        // DESTDIR puts the installation under the temporary folder, so each prefix is tested
        // without writing to the real one.
        const auto installed = run ({ "env", "DESTDIR=" + destination.getFile().getFullPathName(), MURLANE_CMAKE,
                                      "--install", MURLANE_BINARY_DIR, "--prefix", c.prefix });
        ASSERT_EQ (installed.exitCode, 0) << installed.output;

        // Files land at DESTDIR followed by the prefix: "/usr/local" becomes the subfolder
        // "usr/local", and a home ending in "/" maps to the same folder as the home without it.
        const auto root = destination.getFile().getChildFile (c.prefix.trimCharactersAtEnd ("/").substring (1));

        for (const auto& path : c.expected)
            EXPECT_TRUE (root.getChildFile (path).existsAsFile()) << path << "\n"
                                                                  << installed.output;
    }
}
