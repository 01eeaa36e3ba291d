// The VST3 file as a host sees it: the module and its factory, an instance's
// buses, layouts and parameters, and its state after a mode change.

#include "support/HostPlatform.h"
#include "support/PluginChecks.h"
#include "support/PluginExpectations.h"
#include "support/Vst3Host.h"

#include "MurlaneIdentity.h"

#include <pluginterfaces/vst/vsttypes.h>

#include <algorithm>
#include <vector>

namespace murlane::test
{

using namespace Steinberg;

namespace
{
    // The cardinality value the VST3 SDK uses for a class that allows any number of instances;
    // every class checked below is held to it.
    constexpr int32 manyInstances = 0x7FFFFFFF;
    // The PFactoryInfo flag bit saying the factory supplies Unicode class information, which
    // getClassInfoUnicode relies on.
    constexpr int32 unicodeFactoryFlag = 16;

    /** JUCE 8 lists its "Plugin Compatibility Class" first; JUCE 7 has none. */
    constexpr bool hasCompatibilityClass = MURLANE_PLUGIN_JUCE_MAJOR_VERSION >= 8;

    /** ASCII text as the UTF-16 the VST3 interfaces take, with its closing zero. */
    std::vector<char16> utf16Of (const std::string& ascii)
    {
        // Each char becomes one char16 unit, which equals UTF-16 only for ASCII; the zero is
        // appended because the VST3 string calls read up to it.
        std::vector<char16> text (ascii.begin(), ascii.end());
        text.push_back (0);
        return text;
    }

    std::string hexOfDigits (const char* digits)
    {
        // Turns the expected class-ID digits into bytes and back into upper-case hex, so they
        // compare as text with hexOf of a factory's TUID.
        const auto bytes = tuidBytesFromDigits (digits);
        return hexOf (bytes.data(), bytes.size());
    }

    void checkClasses (Checks& checks, IPluginFactory3& factory)
    {
        // With JUCE 8 the factory holds the compatibility class, the audio module and the
        // controller; with JUCE 7 only the last two.
        const int32 numClasses = factory.countClasses();
        checks.expectEqual (numClasses, hasCompatibilityClass ? 3 : 2, "the factory's classes");

        // Clamped at zero so a negative count cannot become a huge size_t; the Unicode array is
        // kept index-aligned with infos.
        std::vector<PClassInfo2> infos ((std::size_t) std::max (numClasses, 0));
        std::vector<PClassInfoW> unicodeInfos (infos.size());
        std::string listed;

        for (int32 i = 0; i < numClasses; ++i)
        {
            const auto at = std::to_string (i);
            checks.expect (factory.getClassInfo2 (i, &infos[(std::size_t) i]) == kResultOk, "getClassInfo2 of class " + at);
            checks.expect (factory.getClassInfoUnicode (i, &unicodeInfos[(std::size_t) i]) == kResultOk, "getClassInfoUnicode of class " + at);
            // Builds a comma-separated summary of category, hex class ID and SDK version per
            // class, so the note shows the whole factory even when checks fail.
            listed += std::string (listed.empty() ? "" : ", ") + "\"" + infos[(std::size_t) i].category + "\" "
                + hexOf (classIdOf (infos[(std::size_t) i].cid)) + " \"" + infos[(std::size_t) i].sdkVersion + "\"";
        }

        checks.note ("JUCE " + std::to_string (MURLANE_PLUGIN_JUCE_MAJOR_VERSION) + ": " + std::to_string (numClasses)
                     + " factory classes: " + listed);

        // Gives the position of the first class with this category, or infos.size() when none
        // matches.
        const auto indexOf = [&infos] (const char* category) {
            return std::find_if (infos.begin(), infos.end(), [&] (auto& info) { return category == std::string (info.category); }) - infos.begin();
        };
        // A missing audio module gets index infos.size() and fails this; a missing controller
        // alone does not, but the loop below reports it.
        checks.expect (indexOf (kVstAudioEffectClass) < indexOf (kVstComponentControllerClass), "the audio module is listed before its controller");

        const struct
        {
            const char* category;
            const char* digits;
        } pluginClasses[] { { kVstAudioEffectClass, expected::audioModuleClassDigits },
                            { kVstComponentControllerClass, expected::controllerClassDigits } };

        for (const auto& c : pluginClasses)
        {
            const auto which = std::string ("class \"") + c.category + "\": ";
            const auto found = std::find_if (infos.begin(), infos.end(), [&] (auto& info) { return c.category == std::string (info.category); });

            // A missing class is reported once and its detailed checks are skipped.
            if (! checks.expect (found != infos.end(), which + "listed"))
                continue;

            const auto& info = *found;
            // The Unicode info sits at the same index as the ASCII info, so the iterator's offset
            // finds it.
            const auto& unicode = unicodeInfos[(std::size_t) (found - infos.begin())];

            // Class IDs are compared as hex strings, so a byte-order difference between this
            // platform's TUID layout and the expected digits shows up as a mismatch.
            const TextCase texts[] {
                { which + "class ID in this platform's layout", hexOf (classIdOf (info.cid)), hexOfDigits (c.digits) },
                { which + "class ID, Unicode information", hexOf (classIdOf (unicode.cid)), hexOfDigits (c.digits) },
                { which + "name", info.name, expected::pluginName },
                { which + "Unicode name", utf8FromUtf16 (unicode.name), expected::pluginName },
                { which + "sub-categories", info.subCategories, "Fx" },
                { which + "vendor", info.vendor, expected::vendor },
                { which + "version", info.version, expected::version },
                { which + "SDK version of the VST3 SDK that comes with JUCE", info.sdkVersion, kVstVersionString },
            };
            checks.expectCases (texts);

            const IntCase numbers[] {
                { which + "class flags", info.classFlags, 0 },
                { which + "many instances", info.cardinality, manyInstances },
            };
            checks.expectCases (numbers);
        }

        // The numClasses guard keeps infos.front() off an empty vector.
        if (hasCompatibilityClass && numClasses > 0)
        {
            // JUCE forms its ID from the manufacturer code "Tvrk" and the plug-in code "Lbbp".
            const auto& compatibility = infos.front();
            // Of the 32 hex characters of the compatibility ID, substr(16) keeps the last 16, so
            // only the ID's final eight bytes are checked.
            const TextCase texts[] {
                { "the first class is JUCE's compatibility class", compatibility.category, "Plugin Compatibility Class" },
                { "compatibility class: ID", hexOf (classIdOf (compatibility.cid)).substr (16), "5476726B4C626270" },
                { "compatibility class: name", compatibility.name, expected::pluginName },
                { "compatibility class: sub-categories", compatibility.subCategories, "" },
                { "compatibility class: vendor", compatibility.vendor, expected::vendor },
            };
            checks.expectCases (texts);
            checks.expectEqual (compatibility.cardinality, manyInstances, "compatibility class: many instances");
        }
    }

    void checkModeParameter (Checks& checks, Vst::IEditController& controller)
    {
        // Zero-initialised so a failed getParameterInfo leaves empty titles and clear flags, which
        // then fail the checks below.
        Vst::ParameterInfo mode {}, bypass {};
        controller.getParameterInfo (0, mode);
        controller.getParameterInfo (1, bypass);

        const TextCase texts[] {
            { "the first parameter is \"Mode\"", utf8FromUtf16 (mode.title), "Mode" },
            { "the mode has no unit", utf8FromUtf16 (mode.units), "" },
        };
        checks.expectCases (texts);

        // Flags are masked, so other bits may be set; each case passes only when its one bit is
        // on.
        const IntCase numbers[] {
            { "the mode's ID: the hash of \"mode\"", mode.id, expected::modeParameterId },
            { "the mode can be automated", mode.flags & Vst::ParameterInfo::kCanAutomate, Vst::ParameterInfo::kCanAutomate },
            { "the second parameter is the wrapper's bypass", bypass.flags & Vst::ParameterInfo::kIsBypass, Vst::ParameterInfo::kIsBypass },
        };
        checks.expectCases (numbers);

        checks.expectEqual (mode.defaultNormalizedValue, (double) expected::defaultModeValue, "the mode's default: \"Medium\"");
        // Checks the live value of a fresh instance, not just the declared default.
        checks.expectEqual (controller.getParamNormalized (mode.id), (double) expected::defaultModeValue, "a new instance stands at \"Medium\"");

        for (const auto& m : expected::modeTexts)
        {
            Vst::String128 text {};
            // The return value is not checked; a refused conversion leaves the zeroed text empty,
            // which fails the comparison.
            controller.getParamStringByValue (mode.id, m.value, text);
            checks.expectEqual (utf8FromUtf16 (text), std::string (m.text), "text of value " + std::to_string (m.value));
        }

        for (const auto& t : expected::typedTexts)
        {
            auto typed = utf16Of (t.text);
            // Starts at -1, so a call that writes nothing leaves -1 for the value check to
            // compare.
            Vst::ParamValue value = -1.0;
            const auto what = std::string ("typed text \"") + t.text + "\"";
            checks.expect (controller.getParamValueByString (mode.id, typed.data(), value) == kResultOk, what + " is read");
            // Compared as float, so a double that rounds to the expected float passes.
            checks.expectEqual ((float) value, t.value, what + ": its value");
        }
    }

    void checkLayouts (Checks& checks, Vst::IAudioProcessor& processor)
    {
        using namespace Vst::SpeakerArr;

        // Each row gives one input and one output arrangement and whether the plug-in is expected
        // to accept that pair.
        const struct
        {
            const char* what;
            Vst::SpeakerArrangement in, out;
            bool accepted;
        } layouts[] {
            { "stereo in, stereo out", kStereo, kStereo, true },
            { "mono in, mono out", kMono, kMono, true },
            { "mono in, stereo out", kMono, kStereo, false },
            { "stereo in, mono out", kStereo, kMono, false },
            { "5.1 in, 5.1 out", k51, k51, false },
        };

        // Copied by value because setBusArrangements takes non-const pointers to the arrangements.
        for (auto l : layouts)
            checks.expectEqual (processor.setBusArrangements (&l.in, 1, &l.out, 1) == kResultTrue, l.accepted,
                                std::string ("layout ") + l.what + (l.accepted ? ": taken" : ": refused"));

        // Puts the processor back to stereo so the instance is left in a known layout whatever the
        // last row did.
        Vst::SpeakerArrangement stereo = kStereo;
        processor.setBusArrangements (&stereo, 1, &stereo, 1);
    }
} // namespace

// Returns false only when the module cannot be loaded; every later failure is recorded in checks
// and the function still returns true.
bool checkVst3Module (Checks& checks, const std::string& vst3)
{
    const Vst3Module module (vst3);

    if (! checks.expect (module.isOpen(), std::string ("loads: ") + Vst3Module::entryFunction + " and GetPluginFactory", module.getError()))
        return false;

    // The exit function is only looked up here, not called.
    checks.expect (exportedSymbol (module.getLibrary(), Vst3Module::exitFunction) != nullptr,
                   std::string (Vst3Module::exitFunction) + " is exported");

    // The factory comes from the process-wide cache in Vst3Host.cpp, so it is not released here.
    auto* factory = module.getFactory();
    PFactoryInfo info {};
    checks.expect (factory->getFactoryInfo (&info) == kResultOk, "getFactoryInfo");

    const TextCase texts[] {
        { "factory vendor", info.vendor, expected::vendor },
        { "factory web address", info.url, murlane::identity::companyWebsite },
        { "factory e-mail", info.email, "" },
    };
    checks.expectCases (texts);
    // Flags must equal the Unicode bit alone; any other bit set fails the check.
    checks.expectEqual (info.flags, unicodeFactoryFlag, "factory flags: Unicode class information");

    IPluginFactory3* factory3 = nullptr;

    // A successful queryInterface adds a reference, which the release below gives back;
    // checkClasses runs only on that path.
    if (checks.expect (factory->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&factory3)) == kResultOk && factory3 != nullptr,
                       "the factory offers IPluginFactory3"))
    {
        checkClasses (checks, *factory3);
        factory3->release();
    }

    return true;
}

void checkVst3Instance (Checks& checks, const std::string& vst3)
{
    Vst3Host host (vst3);

    // Nothing further can be checked without a working instance, so a failed open ends here with
    // the host's error attached.
    if (! checks.expect (host.isOpen(), "component, audio processor and controller are created and connected", host.getError()))
        return;

    auto& component = host.getComponent();
    auto& processor = host.getProcessor();
    auto& controller = host.getController();

    checks.expectEqual (hexOf (host.getControllerClass()), hexOfDigits (expected::controllerClassDigits),
                        "the component names the controller class");

    // Bus index 0 of each direction; with the zero-initialised structs, a missing bus reads as
    // zero channels and an empty name.
    Vst::BusInfo input {}, output {};
    component.getBusInfo (Vst::kAudio, Vst::kInput, 0, input);
    component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, output);

    const IntCase numbers[] {
        { "one audio input bus", component.getBusCount (Vst::kAudio, Vst::kInput), 1 },
        { "one audio output bus", component.getBusCount (Vst::kAudio, Vst::kOutput), 1 },
        { "no event (MIDI) input", component.getBusCount (Vst::kEvent, Vst::kInput), 0 },
        { "no event (MIDI) output", component.getBusCount (Vst::kEvent, Vst::kOutput), 0 },
        { "stereo input", input.channelCount, 2 },
        { "stereo output", output.channelCount, 2 },
        { "no latency", processor.getLatencySamples(), 0 },
        { "no tail", processor.getTailSamples(), Vst::kNoTail },
        { "two parameters: the mode and the wrapper's bypass", controller.getParameterCount(), 2 },
    };
    checks.expectCases (numbers);

    const TextCase texts[] {
        { "input bus name", utf8FromUtf16 (input.name), "Input" },
        { "output bus name", utf8FromUtf16 (output.name), "Output" },
    };
    checks.expectCases (texts);

    checkModeParameter (checks, controller);
    checkLayouts (checks, processor);
}

// Saves state from one instance after a mode change made in a process call, then loads it into
// fresh instances through both stream kinds.
void checkVst3StateRoundTrip (Checks& checks, const std::string& vst3)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 64;
    // Index 3 of the expected modes; the checks below expect it to read back as "Powerful".
    const auto powerful = expected::modeValue (3);

    Bytes saved;
    {
        // Scoped so the first instance, with processing stopped, is destroyed before any restored
        // instance is created.
        Vst3Host host (vst3);

        if (! checks.expect (host.isOpen(), "an instance is created", host.getError()))
            return;

        const auto modeId = (Vst::ParamID) host.findParameter ("Mode");
        checks.expect (host.startProcessing (rate, frames), "processing starts at 48 kHz");

        // The host turns the knob to "Powerful": a parameter change in a process call.
        std::vector<float> silence (frames, 0.0f), left (frames), right (frames);
        // Both input channels share one silent buffer.
        float* in[] { silence.data(), silence.data() };
        float* out[] { left.data(), right.data() };
        // The change arrives as input parameter changes of this process call, not through the
        // controller, the way a host sends automation.
        checks.expect (host.process (in, out, frames, { { modeId, powerful } }), "a process call with a parameter change");
        host.stopProcessing();

        // The state is read after stopProcessing, once the change has gone through a process call.
        saved = host.getComponentState();
    }

    const auto block = pluginBlockIn (saved);
    checks.expect (! saved.empty(), "the component saves its state");
    checks.expect (! block.empty(), "the saved state is the settings block in the wrapper's VST2-compatible framing");

    const auto attributes = attributesOfBlock (block);
    // The saved text keeps four decimals, so the restored value below is compared with 0.3333 as a
    // float, not with the exact value that was set.
    checks.expectEqual (valueOf (attributes, "mode"), std::string ("0.3333"), "saved \"mode\": four decimals");
    checks.expectEqual (valueOf (attributes, "samplerate"), std::string ("48000"), "saved \"samplerate\"");
    checkInformationalAttributes (checks, block, "VST3");

    // Each stream kind gets its own new instance, so the second load does not start from the first
    // load's state.
    for (const auto kind : { Vst3Host::StreamKind::sizeable, Vst3Host::StreamKind::plain })
    {
        const std::string how = kind == Vst3Host::StreamKind::sizeable ? " (sizeable stream)" : " (plain stream)";
        Vst3Host restored (vst3);

        // A failed load skips only this stream kind; the other one is still tried.
        if (! checks.expect (restored.isOpen() && restored.loadState (saved, kind), "a new instance loads the saved state" + how))
            continue;

        const auto modeId = (Vst::ParamID) restored.findParameter ("Mode");
        const auto value = restored.getController().getParamNormalized (modeId);
        checks.expectEqual (value, (double) 0.3333f, "the loaded mode value" + how);

        Vst::String128 text {};
        restored.getController().getParamStringByValue (modeId, value, text);
        checks.expectEqual (utf8FromUtf16 (text), std::string ("Powerful"), "the loaded mode is \"Powerful\"" + how);
    }
}

} // namespace murlane::test
