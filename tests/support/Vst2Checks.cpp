// The VST2 file as a host sees it: the entry point and effect record, the
// identity and can-do answers, the mode parameter, the VST3-ID query compared
// with the VST3 file's factory, the chunk both ways, and the host's bypass.

#include "support/FixedSignals.h"
#include "support/PluginChecks.h"
#include "support/PluginExpectations.h"
#include "support/Vst2Host.h"
#include "support/Vst3Host.h"

#include <cstring>

namespace murlane::test
{

namespace
{
    // Packs four characters big-endian, with the first character in the top byte. The casts to
    // unsigned keep bytes above 127 from sign-extending, and keep the top shift clear of a signed
    // int.
    constexpr int fourCC (const char (&text)[5])
    {
        return (int) (((unsigned) (unsigned char) text[0] << 24) | ((unsigned) (unsigned char) text[1] << 16)
                      | ((unsigned) (unsigned char) text[2] << 8) | (unsigned) (unsigned char) text[3]);
    }

    // Effect record flags.
    constexpr int hasEditorFlag = 1, canReplaceFlag = 16, programChunksFlag = 32, isSynthFlag = 256, noSoundInStopFlag = 512;
    constexpr int effectCategory = 1;

    // Opcodes the fst headers do not name: the host switches the plug-in's own
    // bypass with effSetBypass (44) and asks its tail with effGetTailSize (52).
    constexpr int setBypassOpcode = 44, getTailSizeOpcode = 52;

    // Adapts a fixed 16-byte array to hexOf's pointer-and-length form, so expected IDs compare as
    // text with what the factory and the query return.
    std::string hexOfArray (const std::array<std::uint8_t, 16>& bytes) { return hexOf (bytes.data(), bytes.size()); }

    /** 4096 frames of speech from the fixed programme at 48 kHz, within the input limits. */
    std::vector<std::vector<float>> speech()
    {
        // The programme is built whole at 48 kHz and then sliced to frames 9000 to 13095 of each
        // channel. It must therefore be longer than 13096 frames.
        std::vector<float> left, right;
        fixedsignals::Programme::make (48000, left, right);
        constexpr std::ptrdiff_t start = 9000, frames = 4096; // after the silence and the quiet noise
        return { { left.begin() + start, left.begin() + start + frames }, { right.begin() + start, right.begin() + start + frames } };
    }

    // Compares bit patterns with memcmp rather than float ==, so +0 and -0 count as different. The
    // bypass check needs the output to be the very samples that went in.
    bool sameBits (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t c = 0; c < a.size(); ++c)
            if (a[c].size() != b[c].size() || std::memcmp (a[c].data(), b[c].data(), a[c].size() * sizeof (float)) != 0)
                return false;

        return true;
    }
} // namespace

// Returns false only when the plug-in does not load, so a caller can skip further checks.
// Mismatched values are recorded in checks, but the function still returns true.
bool checkVst2EffectRecord (Checks& checks, const std::string& vst2)
{
    Vst2Host host (vst2);

    if (! checks.expect (host.isOpen(), "loads: VSTPluginMain and effOpen", host.getError()))
        return false;

    const auto& effect = host.getEffect();

    // Each flag case masks a single bit and compares it with that bit, so other bits in flags do
    // not matter. The synthesiser bit alone must be clear. A can-do answer of -1 means "no".
    const IntCase numbers[] {
        { "effect magic \"VstP\"", effect.magic, fourCC ("VstP") },
        { "unique ID \"Lbbp\"", effect.uniqueID, expected::vst2UniqueId },
        { "version", effect.version, expected::vst2Version },
        { "one program", effect.numPrograms, 1 },
        { "one parameter", effect.numParams, 1 },
        { "two inputs", effect.numInputs, 2 },
        { "two outputs", effect.numOutputs, 2 },
        { "flag: has editor", effect.flags & hasEditorFlag, hasEditorFlag },
        { "flag: can replace", effect.flags & canReplaceFlag, canReplaceFlag },
        { "flag: program chunks", effect.flags & programChunksFlag, programChunksFlag },
        { "flag: no sound in stop", effect.flags & noSoundInStopFlag, noSoundInStopFlag },
        { "flag: not a synthesiser", effect.flags & isSynthFlag, 0 },
        { "processReplacing is given", effect.processReplacing != nullptr, true },
        { "category: effect", host.getPlugCategory(), effectCategory },
        { "vendor version", host.getVendorVersion(), expected::vst2Version },
        { "can-do sendVstMidiEvent: no", host.canDo ("sendVstMidiEvent"), -1 },
        { "can-do receiveVstMidiEvent: no", host.canDo ("receiveVstMidiEvent"), -1 },
    };
    checks.expectCases (numbers);

    const TextCase texts[] {
        { "vendor", host.getVendorString(), expected::vendor },
        { "product", host.getProductString(), expected::pluginName },
        { "effect name", host.getEffectName(), expected::pluginName },
    };
    checks.expectCases (texts);
    return true;
}

void checkVst2Parameter (Checks& checks, const std::string& vst2)
{
    Vst2Host host (vst2);

    if (! checks.expect (host.isOpen(), "the plug-in loads", host.getError()))
        return;

    const TextCase texts[] {
        { "parameter name", host.getParameterName (0), "Mode" },
        { "parameter label", host.getParameterLabel (0), "" },
        { "a new instance shows \"Medium\"", host.getParameterDisplay (0), "Medium" },
    };
    checks.expectCases (texts);
    checks.expectEqual (host.getParameter (0), expected::defaultModeValue, "a new instance stands at \"Medium\"");

    // Each listed value must read back exactly and show its own text.
    for (const auto& m : expected::modeTexts)
    {
        const auto what = "value " + std::to_string (m.value);
        host.setParameter (0, m.value);
        checks.expectEqual (host.getParameter (0), m.value, what + " is kept");
        checks.expectEqual (host.getParameterDisplay (0), std::string (m.text), what + ": its text");
    }

    for (const auto& t : expected::typedTexts)
    {
        const auto what = std::string ("typed text \"") + t.text + "\"";
        // Every typed text starts from 0.5 rather than from the value the previous text left
        // behind. A return of 1 from effString2Parameter means the plug-in read the text.
        host.setParameter (0, 0.5f);
        checks.expectEqual ((long long) host.dispatch (effString2Parameter, 0, 0, const_cast<char*> (t.text)), 1LL, what + " is read");
        checks.expectEqual (host.getParameter (0), t.value, what + ": its value");
    }
}

void checkVst2Vst3IdQuery (Checks& checks, const std::string& vst2, const std::string& vst3)
{
    Vst2Host host (vst2);
    const Vst3Module module (vst3);

    if (! checks.expect (host.isOpen(), "the plug-in loads", host.getError())
        || ! checks.expect (module.isOpen(), "the VST3 file loads", module.getError()))
        return;

    // What the VST3 file next to it lists, in this platform's layout.
    const auto factoryId = hexOf (module.findClass (kVstAudioEffectClass));
    // The factory's audio-module ID must match both the fixed digits and the ID derived from the
    // VST2 unique ID and plug-in name. The two expectations therefore also agree with each other.
    checks.expectEqual (factoryId, hexOfArray (tuidBytesFromDigits (expected::audioModuleClassDigits)), "the VST3 file's audio module class");
    checks.expectEqual (factoryId, hexOfArray (tuidBytesFromDigits (derivedClassIdDigits (false, expected::vst2UniqueId, expected::pluginName))),
                        "the VST3 file's audio module class follows the VST2-replacement rule");

    // Both spellings of the query must be answered, each passed as the fourCC of its name in the
    // index argument.
    const struct
    {
        const char* name;
        int index;
    } queries[] { { "stCA", fourCC ("stCA") }, { "stCa", fourCC ("stCa") } };

    for (const auto& [name, index] : queries)
    {
        const auto what = std::string ("\"") + name + "\" query";
        ClassId answer;
        // Filling with 0xEE makes a query that reports success but writes nothing fail the byte
        // comparison on the next line.
        answer.fill (0xEE);

        checks.expectEqual ((long long) host.vendorSpecific (index, fourCC ("FUID"), answer.data()), 1LL, what + " answered");
        checks.expectEqual (hexOf (answer), factoryId, what + ": the VST3 factory's 16 bytes");
        checks.expectEqual ((long long) host.vendorSpecific (index, fourCC ("FUID"), nullptr), 0LL, what + " without a destination fails");
    }

    ClassId answer {};
    // The same query with the value "FUIX" instead of "FUID" must return 0.
    checks.expectEqual ((long long) host.vendorSpecific (fourCC ("stCA"), fourCC ("FUIX"), answer.data()), 0LL,
                        "other values of the query are not answered");
}

void checkVst2ChunkRoundTrip (Checks& checks, const std::string& vst2)
{
    // The saver lives in an inner scope, so its instance is closed before the chunk is loaded into
    // a fresh one. Only the copied bytes carry over.
    Bytes chunk;
    {
        Vst2Host saver (vst2);

        if (! checks.expect (saver.isOpen(), "the plug-in loads", saver.getError()))
            return;

        saver.setSampleRate (44100.0);
        saver.setBlockSize (512);
        saver.resume(); // the rate reaches the processor when the host resumes it
        saver.setParameter (0, expected::modeValue (3));
        chunk = saver.getChunk();
    }

    // Reads four bytes at offset as a little-endian unsigned value. It needs offset + 3 to lie
    // inside the chunk.
    const auto littleEndianAt = [&chunk] (std::size_t offset) {
        return (std::uint32_t) chunk[offset] | (std::uint32_t) chunk[offset + 1] << 8 | (std::uint32_t) chunk[offset + 2] << 16
            | (std::uint32_t) chunk[offset + 3] << 24;
    };

    // More than 9 bytes keeps the reads at offsets 0 to 7 and chunk.back() inside the block.
    if (! checks.expect (chunk.size() > 9, "the plug-in gives its chunk"))
        return;

    // The stored length must be 9 less than the chunk's size. For example, a stored length of 100
    // means a 109-byte chunk that ends in a zero byte.
    const IntCase framing[] {
        { "the chunk is a settings block: its magic number", littleEndianAt (0), 0x21324356 },
        { "the chunk is a settings block: its length", (long long) chunk.size(), 9 + (long long) littleEndianAt (4) },
        { "the chunk is a settings block: its closing zero", chunk.back(), 0 },
    };
    checks.expectCases (framing);

    const auto saved = attributesOfBlock (chunk);
    std::string names;

    for (const auto& attribute : saved)
        names += (names.empty() ? "" : " ") + attribute.first;

    // Joining the names with spaces checks their order and that no extra attribute is present, all
    // in one comparison.
    checks.expectEqual (names, std::string ("mode date_modified daw plugin pluginversion samplerate username"), "the chunk's attributes, in order");
    checks.expectEqual (valueOf (saved, "mode"), std::string ("0.3333"), "chunk \"mode\": four decimals");
    checks.expectEqual (valueOf (saved, "samplerate"), std::string ("44100"), "chunk \"samplerate\"");
    checkInformationalAttributes (checks, chunk, "VST2");

    Vst2Host restored (vst2);
    restored.setChunk (chunk); // JUCE's wrapper answers 0 whatever happens
    // The chunk holds "0.3333" to four decimals, so the loaded value is 0.3333f rather than the
    // exact value of modeValue (3).
    checks.expectEqual (restored.getParameter (0), 0.3333f, "the loaded mode value");
    checks.expectEqual (restored.getParameterDisplay (0), std::string ("Powerful"), "the loaded mode is \"Powerful\"");

    // A document with attributes of its own: they are kept; a block that is
    // not a settings document changes nothing.
    restored.setChunk (settingsBlock ("<settings mode=\"0.6\" colour=\"teal\" empty=\"\"/>"));
    checks.expectEqual (restored.getParameter (0), 0.6f, "a loaded document sets the mode");
    // The root element here is "preset", so the mode must stay at the 0.6 loaded just before.
    restored.setChunk (settingsBlock ("<preset mode=\"0.1\" colour=\"red\"/>"));
    checks.expectEqual (restored.getParameter (0), 0.6f, "a block that is not a settings document changes nothing");

    // Saving after the load must keep the unknown "colour" attribute, write mode again to four
    // decimals, and leave out the empty "empty" attribute.
    const auto again = attributesOfBlock (restored.getChunk());
    const TextCase kept[] {
        { "saved again: \"mode\"", valueOf (again, "mode"), "0.6000" },
        { "saved again: an unknown attribute is kept", valueOf (again, "colour"), "teal" },
        { "saved again: an empty unknown attribute is dropped", valueOf (again, "empty"), "(absent)" },
    };
    checks.expectCases (kept);
}

void checkVst2SoftBypass (Checks& checks, const std::string& vst2)
{
    Vst2Host host (vst2);

    if (! checks.expect (host.isOpen(), "the plug-in loads", host.getError()))
        return;

    // The rate matches the 48 kHz at which speech() is built. Mode value 3 is set so that
    // processing is expected to change the signal.
    host.setSampleRate (48000.0);
    host.setParameter (0, expected::modeValue (3));

    const IntCase answers[] {
        { "can-do bypass: yes", host.canDo ("bypass"), 1 },
        { "no tail", host.dispatch (getTailSizeOpcode), 0 },
        { "the host's bypass is taken", host.dispatch (setBypassOpcode, 0, 1), 1 },
    };
    checks.expectCases (answers);

    const auto input = speech();
    // Rendered in 512-frame blocks: 4096 frames make eight processReplacing calls, and every one
    // must pass the input through unchanged.
    checks.expect (sameBits (input, host.render (input, 512)), "bypassed by the host, the output is the input");
    checks.expectEqual ((long long) host.dispatch (setBypassOpcode, 0, 0), 1LL, "the host's bypass is released");
    // Output that differs once the bypass is released shows that the bypassed result came from the
    // bypass, not from a mode that leaves the signal alone.
    checks.expect (! sameBits (input, host.render (input, 512)), "processing again after the host's bypass");
}

} // namespace murlane::test
