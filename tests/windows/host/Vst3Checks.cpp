// The VST3 file as a Windows host sees it: module entry points, factory and
// classes, the instance's buses, parameter and texts, saved state with the
// values that come from Windows, and the version resource.

#include "Commands.h"
#include "PluginFileChecks.h"
#include "Vst3Host.h"

#include <pluginterfaces/vst/vsttypes.h>

#include <cmath>

using namespace Steinberg;

namespace winhost
{

namespace
{
    // The VST3 SDK's cardinality value for a class that allows any number of instances.
    constexpr int32 manyInstances = 0x7FFFFFFF;
    // The SDK's PFactoryInfo flag for Unicode class information, 1 << 4; the expected flags are
    // exactly this bit and no other.
    constexpr int32 unicodeFactoryFlag = 16;

    // Checks factory-level information first, then each class through IPluginFactory3; the
    // interface obtained by queryInterface holds a reference that is released at the end.
    void checkFactory (Checks& checks, Vst3Module& module)
    {
        auto* factory = module.getFactory();

        PFactoryInfo factoryInfo {};
        checks.expect (factory->getFactoryInfo (&factoryInfo) == kResultOk, "getFactoryInfo");
        checks.expectEqual (std::string (factoryInfo.vendor), std::string ("Tavrik"), "factory vendor");
        checks.expectEqual (std::string (factoryInfo.url), std::string (MURLANE_COMPANY_WEBSITE), "factory web address");
        checks.expectEqual (std::string (factoryInfo.email), std::string (""), "factory e-mail");
        checks.expectEqual (factoryInfo.flags, unicodeFactoryFlag, "factory flags: Unicode class information");

        IPluginFactory3* factory3 = nullptr;

        // If the factory does not offer IPluginFactory3, the function returns before the class
        // checks, and there is no reference to release.
        if (! checks.expect (factory->queryInterface (IPluginFactory3_iid, reinterpret_cast<void**> (&factory3)) == kResultOk
                                 && factory3 != nullptr,
                             "the factory offers IPluginFactory3"))
            return;

        // JUCE 7 registers the audio module and the controller; JUCE 8 would add
        // its compatibility class, which this route (MinGW, JUCE 7) cannot build.
        checks.expectEqual (factory3->countClasses(), 2, "two classes");

        const struct
        {
            const char* category;
            ClassId id;
        } expected[] { { "Audio Module Class", audioModuleClassId }, { "Component Controller Class", controllerClassId } };

        // The bound i < 2 keeps expected[i] in range even when the class count differs from two;
        // that difference has already failed the check above.
        for (int32 i = 0; i < factory3->countClasses() && i < 2; ++i)
        {
            PClassInfo2 info {};
            PClassInfoW infoW {};
            const auto& e = expected[i];
            const std::string which = std::string ("class \"") + e.category + "\": ";

            checks.expect (factory3->getClassInfo2 (i, &info) == kResultOk, which + "getClassInfo2");
            checks.expect (factory3->getClassInfoUnicode (i, &infoW) == kResultOk, which + "getClassInfoUnicode");
            checks.expectEqual (std::string (info.category), std::string (e.category), which + "category");
            // The raw cid bytes are compared as hex, so a wrong byte order in the ID shows up as a
            // mismatch here.
            checks.expectEqual (toHex (toClassId (info.cid)), toHex (e.id), which + "class ID in Windows (COM) layout");
            checks.expectEqual (toHex (toClassId (infoW.cid)), toHex (e.id), which + "class ID, Unicode information");
            checks.expectEqual (std::string (info.name), std::string ("Tavrik Murlane"), which + "name");
            checks.expectEqual (narrow (infoW.name), std::string ("Tavrik Murlane"), which + "Unicode name");
            checks.expectEqual (std::string (info.subCategories), std::string ("Fx"), which + "sub-categories");
            checks.expectEqual (std::string (info.vendor), std::string ("Tavrik"), which + "vendor");
            checks.expectEqual (std::string (info.version), std::string ("1.0.0"), which + "version");
            // The SDK version string comes from the SDK headers this program is built with, so the
            // check holds only while host and plug-in use the same SDK.
            checks.expectEqual (std::string (info.sdkVersion), std::string (kVstVersionString), which + "SDK version of JUCE 7's VST3 SDK");
            checks.expectEqual (info.classFlags, 0u, which + "class flags");
            checks.expectEqual (info.cardinality, manyInstances, which + "many instances");
        }

        factory3->release();
    }

    // modeId must be an ID the controller lists; the caller checks that before calling.
    void checkInstance (Checks& checks, Vst3Instance& instance, Vst::ParamID modeId)
    {
        auto& component = instance.getComponent();
        auto& processor = instance.getProcessor();
        auto& controller = instance.getController();

        checks.expectEqual (toHex (instance.getControllerClass()), toHex (controllerClassId), "the component names the controller class");

        checks.expectEqual (component.getBusCount (Vst::kAudio, Vst::kInput), 1, "one audio input bus");
        checks.expectEqual (component.getBusCount (Vst::kAudio, Vst::kOutput), 1, "one audio output bus");
        checks.expectEqual (component.getBusCount (Vst::kEvent, Vst::kInput), 0, "no MIDI input");
        checks.expectEqual (component.getBusCount (Vst::kEvent, Vst::kOutput), 0, "no MIDI output");

        Vst::BusInfo input {}, output {};
        component.getBusInfo (Vst::kAudio, Vst::kInput, 0, input);
        component.getBusInfo (Vst::kAudio, Vst::kOutput, 0, output);
        checks.expectEqual (narrow (input.name), std::string ("Input"), "input bus name");
        checks.expectEqual (narrow (output.name), std::string ("Output"), "output bus name");
        checks.expectEqual (input.channelCount, 2, "stereo input");
        checks.expectEqual (output.channelCount, 2, "stereo output");

        checks.expectEqual (processor.getLatencySamples(), 0u, "no latency");
        checks.expectEqual (processor.getTailSamples(), (uint32) Vst::kNoTail, "no tail");

        Vst::ParameterInfo info {};

        // Stops at the parameter whose ID is modeId; if none matches, info keeps the fields of the
        // last parameter read, and the title check below fails with that title.
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
            if (controller.getParameterInfo (i, info) == kResultOk && info.id == modeId)
                break;

        checks.expectEqual (narrow (info.title), std::string ("Mode"), "parameter title");
        checks.expectEqual (narrow (info.units), std::string (""), "parameter has no unit");
        checks.expect ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, "parameter can be automated");
        // The expectation is the float quotient 2/9 widened to double, which differs in its low
        // bits from 2.0 / 9.0; the check expects the float-rounded value.
        checks.expectEqual (info.defaultNormalizedValue, (double) (2.0f / 9.0f), "default value: \"Medium\"");
        checks.expectEqual (controller.getParamNormalized (modeId), (double) (2.0f / 9.0f), "a new instance stands at \"Medium\"");

        for (auto& m : modeTexts)
        {
            Vst::String128 text {};
            controller.getParamStringByValue (modeId, m.value, text);
            checks.expectEqual (narrow (text), std::string (m.text), "text of value " + std::to_string (m.value));
        }

        bool hasBypass = false;

        // Reuses info and scans every parameter, so the check passes when any parameter carries
        // the bypass flag.
        for (int32 i = 0; i < controller.getParameterCount(); ++i)
            if (controller.getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
                hasBypass = true;

        checks.expect (hasBypass, "the wrapper adds its bypass parameter");
    }

    // Changes the mode through a process call rather than through the controller, so the saved
    // state shows what the processor received; the saved bytes are then loaded into a fresh
    // instance.
    void checkState (Checks& checks, Vst3Module& module, const ClassId& componentClass)
    {
        constexpr double rate = 48000.0;
        constexpr int frames = 64;
        // Kept as the float quotient widened to double, like the values the checks compare
        // against.
        const double powerful = 3.0f / 9.0f;

        std::vector<std::uint8_t> saved;
        {
            Vst3Instance instance (module, componentClass);
            const auto modeId = (Vst::ParamID) instance.findParameter ("Mode");

            // The rate given here is the one expected in the saved "samplerate" attribute.
            checks.expect (instance.startProcessing (rate, frames), "processing starts at 48 kHz");

            // The host turns the knob to "Powerful": a parameter change in a process call.
            std::vector<float> silence (frames, 0.0f), left (frames), right (frames);
            // Both input channels point at the same silent buffer; only the output buffers must be
            // distinct.
            float* in[] { silence.data(), silence.data() };
            float* out[] { left.data(), right.data() };
            // The change is a single point at sample offset 0 of this block.
            checks.expect (instance.process (in, out, frames, { { modeId, powerful } }), "process with a parameter change");
            // Processing is stopped before the state is saved, and the instance is closed at the
            // end of the block before the restored one is created.
            instance.stopProcessing();

            saved = instance.saveState();
        }

        checks.expect (! saved.empty(), "the component saves its state");
        checks.expectEqual (settingsAttribute (saved, "mode"), std::string ("0.3333"), "saved \"mode\": four decimals");
        checks.expectEqual (settingsAttribute (saved, "samplerate"), std::string ("48000"), "saved \"samplerate\"");
        checkInformationalAttributes (checks, saved, "VST3");

        Vst3Instance restored (module, componentClass);
        const auto modeId = (Vst::ParamID) restored.findParameter ("Mode");
        checks.expect (restored.loadState (saved), "a new instance loads the saved state");

        const auto value = restored.getController().getParamNormalized (modeId);
        // The saved text "0.3333" reads back as 0.3333f, not 3/9, so that is the value expected
        // here.
        checks.expectEqual (value, (double) 0.3333f, "the loaded mode value");

        Vst::String128 text {};
        restored.getController().getParamStringByValue (modeId, value, text);
        checks.expectEqual (narrow (text), std::string ("Powerful"), "the loaded mode is \"Powerful\"");
    }
} // namespace

// Each early return passes the result of the checks made so far; the inner block's instance is
// destroyed before checkState creates its own instances on the same module.
int runVst3Checks (const std::string& binaryPath)
{
    Checks checks;
    Vst3Module module (binaryPath);

    if (! checks.expect (module.isOpen(), "LoadLibraryW, InitDll and GetPluginFactory", module.getError()))
        return checks.finish();

    // Only checks that ExitDll is exported; Vst3Module's destructor is where it gets called.
    checks.expect (GetProcAddress (module.getLibrary(), "ExitDll") != nullptr, "ExitDll is exported");
    checkModuleName (checks, module.getLibrary());
    checkFactory (checks, module);

    // If no class has this category, findClass returns an empty ClassId, and creating the instance
    // below then fails the isOpen check.
    const auto componentClass = module.findClass ("Audio Module Class");

    {
        Vst3Instance instance (module, componentClass);

        // The return in this block destroys the instance before the module, since the instance is
        // declared later.
        if (! checks.expect (instance.isOpen(), "component and controller are created and connected", instance.getError()))
            return checks.finish();

        const auto modeId = instance.findParameter ("Mode");

        if (! checks.expect (modeId >= 0, "the controller lists the \"Mode\" parameter"))
            return checks.finish();

        checkInstance (checks, instance, (Vst::ParamID) modeId);
    }

    checkState (checks, module, componentClass);
    checkVersionResource (checks, binaryPath);
    return checks.finish();
}

} // namespace winhost
