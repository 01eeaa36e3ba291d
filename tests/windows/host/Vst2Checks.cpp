// The VST2 file as a Windows host sees it: entry point and effect record,
// identity, can-do answers, the VST3-ID query compared with the VST3 file's
// factory, the parameter texts, the chunk round trip with the values that
// come from Windows, and the version resource.

#include "support/Vst2Host.h"

#include "Commands.h"
#include "PluginFileChecks.h"
#include "Vst3Host.h"

#include <cstring>

using murlane::test::Vst2Host;

namespace winhost
{

namespace
{
    // Packs four characters into an int with the first character in the top byte and the last in
    // the lowest, so a literal reads in the same order as it is written; each char goes through
    // unsigned char first, so a byte above 0x7F cannot sign-extend into the higher bytes.
    constexpr int fourCC (const char (&text)[5])
    {
        return (int) (((unsigned) (unsigned char) text[0] << 24) | ((unsigned) (unsigned char) text[1] << 16)
                      | ((unsigned) (unsigned char) text[2] << 8) | (unsigned) (unsigned char) text[3]);
    }

    // Effect record flags.
    constexpr int hasEditorFlag = 1, canReplaceFlag = 16, programChunksFlag = 32, isSynthFlag = 256, noSoundInStopFlag = 512;
    // Compared with getPlugCategory below; the checks' messages give its meaning as the plain
    // effect category.
    constexpr int effectCategory = 1;

    // Runs on a host that is already open and leaves parameter 0 at the last value from modeTexts,
    // so later checks on the same host must not assume the default.
    void checkEffectRecord (Checks& checks, Vst2Host& host)
    {
        auto& effect = host.getEffect();

        checks.expectEqual (effect.magic, fourCC ("VstP"), "effect magic \"VstP\"");
        checks.expectEqual (effect.uniqueID, 0x4C626270, "unique ID \"Lbbp\"");
        checks.expectEqual (effect.version, 0x10000, "version 0x10000");
        checks.expectEqual (effect.numPrograms, 1, "one program");
        checks.expectEqual (effect.numParams, 1, "one parameter");
        checks.expectEqual (effect.numInputs, 2, "two inputs");
        checks.expectEqual (effect.numOutputs, 2, "two outputs");
        checks.expect ((effect.flags & hasEditorFlag) != 0, "flag: has editor");
        checks.expect ((effect.flags & canReplaceFlag) != 0, "flag: can replace");
        checks.expect ((effect.flags & programChunksFlag) != 0, "flag: program chunks");
        checks.expect ((effect.flags & noSoundInStopFlag) != 0, "flag: no sound in stop");
        checks.expect ((effect.flags & isSynthFlag) == 0, "not a synthesiser");

        // Both sides are cast to long long so expectEqual compares one type, whatever integer type
        // the host's getters return.
        checks.expectEqual ((long long) host.getPlugCategory(), (long long) effectCategory, "category: effect");
        checks.expectEqual (host.getVendorString(), std::string ("Tavrik"), "vendor");
        checks.expectEqual (host.getProductString(), std::string ("Tavrik Murlane"), "product");
        checks.expectEqual (host.getEffectName(), std::string ("Tavrik Murlane"), "effect name");
        checks.expectEqual ((long long) host.getVendorVersion(), 0x10000LL, "vendor version");

        checks.expectEqual ((long long) host.canDo ("sendVstMidiEvent"), -1LL, "can-do sendVstMidiEvent: no");
        checks.expectEqual ((long long) host.canDo ("receiveVstMidiEvent"), -1LL, "can-do receiveVstMidiEvent: no");

        checks.expectEqual (host.getParameterName (0), std::string ("Mode"), "parameter name");
        // The expected value is the float quotient 2/9 itself, so the match is exact and needs no
        // tolerance.
        checks.expectEqual (host.getParameter (0), 2.0f / 9.0f, "a new instance stands at \"Medium\"");

        for (auto& m : modeTexts)
        {
            // Each value is set before its text is read, so the display text reflects that value
            // and not the previous one.
            host.setParameter (0, m.value);
            checks.expectEqual (host.getParameterDisplay (0), std::string (m.text), "text of value " + std::to_string (m.value));
        }
    }

    // Compares the VST2 file's answer with the VST3 file's factory and with the known ID, so a
    // mismatch shows which of the two is off.
    void checkVst3IdQuery (Checks& checks, Vst2Host& host, const std::string& vst3Path)
    {
        // What the VST3 file next to it lists, in this platform's layout.
        Vst3Module vst3 (vst3Path);
        checks.expect (vst3.isOpen(), "the VST3 file loads", vst3.getError());
        const auto factoryId = vst3.findClass ("Audio Module Class");
        checks.expectEqual (toHex (factoryId), toHex (audioModuleClassId), "VST3 audio module class ID");

        const struct
        {
            const char* name;
            int index;
        } queries[] { { "stCA", fourCC ("stCA") }, { "stCa", fourCC ("stCa") } };

        for (auto& q : queries)
        {
            const auto what = std::string ("\"") + q.name + "\" query";
            ClassId answer;
            // The 0xEE fill makes any byte the plug-in leaves unwritten show as "EE" in the hex
            // comparison instead of passing as a zero.
            answer.fill (0xEE);

            checks.expectEqual ((long long) host.vendorSpecific (q.index, fourCC ("FUID"), answer.data()), 1LL, what + " answered");
            checks.expectEqual (toHex (answer), toHex (factoryId), what + ": the VST3 factory's 16 bytes");
            // The same query with a null destination must answer 0, not write through the pointer.
            checks.expectEqual ((long long) host.vendorSpecific (q.index, fourCC ("FUID"), nullptr), 0LL,
                                what + " without a destination fails");
        }
    }

    // The first host is destroyed at the end of the inner block before the second one opens, so
    // the restore cannot draw on the first instance's memory.
    void checkChunkRoundTrip (Checks& checks, const std::string& path)
    {
        std::vector<std::uint8_t> chunk;
        {
            Vst2Host host (path);
            host.setSampleRate (44100.0);
            host.resume(); // the rate reaches the processor when the host resumes it
            host.setParameter (0, 3.0f / 9.0f);
            chunk = host.getChunk();
        }

        checks.expect (! chunk.empty(), "the plug-in gives its chunk");
        // 3/9 = 0.33333… is written with four decimals as "0.3333", which is why the restored
        // value below is 0.3333f and not exactly 3/9.
        checks.expectEqual (settingsAttribute (chunk, "mode"), std::string ("0.3333"), "chunk \"mode\": four decimals");
        checks.expectEqual (settingsAttribute (chunk, "samplerate"), std::string ("44100"), "chunk \"samplerate\"");
        checkInformationalAttributes (checks, chunk, "VST2");

        Vst2Host restored (path);
        restored.setChunk (chunk); // JUCE's wrapper answers 0 whatever happens
        // The value read back is the rounded 0.3333f; it still maps to the "Powerful" text.
        checks.expectEqual (restored.getParameter (0), 0.3333f, "the loaded mode value");
        checks.expectEqual (restored.getParameterDisplay (0), std::string ("Powerful"), "the loaded mode is \"Powerful\"");
    }
} // namespace

// The first host lives in its own block, so it is closed before the chunk round trip opens its own
// hosts; if the file does not load, only the closing result is returned.
int runVst2Checks (const std::string& binaryPath, const std::string& vst3Path)
{
    Checks checks;

    {
        Vst2Host host (binaryPath);

        if (! checks.expect (host.isOpen(), "LoadLibraryW, VSTPluginMain and effOpen", host.getError()))
            return checks.finish();

        // GetModuleHandleW finds the DLL only while the host above keeps it loaded, so this check
        // must stay inside the block.
        checkModuleName (checks, GetModuleHandleW (widen (binaryPath).c_str()));
        checkEffectRecord (checks, host);
        checkVst3IdQuery (checks, host, vst3Path);
    }

    checkChunkRoundTrip (checks, binaryPath);
    checkVersionResource (checks, binaryPath);
    return checks.finish();
}

} // namespace winhost
