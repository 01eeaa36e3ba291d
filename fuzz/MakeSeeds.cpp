// Writes the seed corpus of the state fuzzer into the folder given as the
// only argument: blocks that the voice processor saved in various states,
// and a few hand-made documents in the same framing that reach the parser's
// other paths (no parameter, another tag, children, a DTD with an entity,
// a length field beyond the data, a byte-order mark, references to numbers
// that are no characters, many attributes out of order).

#include "plugin/MurlaneAudioProcessor.h"

#include <cstdio>

namespace
{
// Set by main before the first call to write, which names every file inside it.
juce::File folder;
// Numbers the files in the order they are written, so the first becomes "01-saved-fresh.bin"; a
// hundredth would get three digits.
int counter = 0;

void write (const juce::String& name, const juce::MemoryBlock& block)
{
    const auto file = folder.getChildFile (juce::String (++counter).paddedLeft ('0', 2) + "-" + name + ".bin");

    // Any file that cannot be written ends the program with status 1, so a partial corpus is never
    // taken for a finished one.
    if (! file.replaceWithData (block.getData(), block.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }
}

// The length field counts only the text's UTF-8 bytes plus extraLength, never the trailing zero,
// matching the 9 framing bytes that writeBlock leaves out.
juce::MemoryBlock frameText (const juce::String& text, bool trailingZero = true, juce::uint32 extraLength = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) (text.getNumBytesAsUTF8() + extraLength));
    out << text;

    if (trailingZero)
        out.writeByte (0);

    return out.getMemoryBlock();
}

const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

// A negative value leaves the parameter as the processor set it, and an empty loadFirst skips
// loading, so savedBy (0.0, -1.0f) saves a processor that was never touched.
juce::MemoryBlock savedBy (double rate, float value, const juce::String& loadFirst = {})
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);

    if (loadFirst.isNotEmpty())
    {
        const auto block = frameText (header + loadFirst);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    if (value >= 0.0f)
        static_cast<juce::AudioProcessorParameter&> (processor.getModeParameter()).setValue (value);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // A folder that cannot be created shows up as the first write failing.
    folder.createDirectory();

    write ("saved-fresh", savedBy (0.0, -1.0f));
    write ("saved-bypass", savedBy (48000.0, 0.0f));
    write ("saved-gentle", savedBy (44100.0, 1.0f / 9.0f));
    write ("saved-powerful", savedBy (96000.0, 3.0f / 9.0f));
    write ("saved-unnamed", savedBy (48000.0, 1.0f));
    write ("saved-with-extras",
           savedBy (48000.0, -1.0f,
                    juce::String (juce::CharPointer_UTF8 (
                        "<settings mode=\"0.2222\" colour=\"teal &amp; &quot;grey&quot; &lt;&gt;\" note=\"caf\xc3\xa9 \xe2\x9c\x93\""
                        " empty=\"\" tab=\"a&#9;b\" username=\"someone\"/>"))));

    write ("doc-without-mode", frameText (header + "<settings colour=\"teal\"/>"));
    write ("doc-other-tag", frameText (header + "<preset mode=\"0.5\"/>"));
    write ("doc-odd-values", frameText (header + "<settings mode=\"nan\" a=\"1e400\" b=\"-3\" c=\"0x10\"/>"));
    write ("doc-children", frameText (header + "<settings mode=\"0.1\"><!-- note --><child x=\"1\">text<![CDATA[raw]]></child></settings>"));
    write ("doc-dtd-entity", frameText ("<?xml version=\"1.0\"?><!DOCTYPE settings [<!ENTITY who \"someone\">]>"
                                        "<settings mode=\"0.3\" name=\"&who;\"/>"));
    // No trailing zero, and the length field claims 100 bytes more than follow it.
    write ("doc-length-beyond-data", frameText (header + "<settings mode=\"0.7\"/>", false, 100));
    write ("doc-no-header", frameText ("<settings mode=\"0.4\" x=\"&#x263a;\"/>"));
    write ("doc-byte-order-mark", frameText (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + header + "<settings mode=\"0.2\"/>"));
    // 0xD800 and 57343 (0xDFFF) are the first and last surrogates, 0x110000 is one past the last
    // code point, and 0x10FFFF is the last valid one.
    write ("doc-non-characters", frameText (header + "<settings s=\"a&#xD800;b\" big=\"&#x110000;\" d=\"&#57343;\""
                                                     " max=\"&#x10FFFF;\" mode=\"0.6\"/>"));

    juce::String manyAttributes ("<settings");

    // 7919 shares no factor with 300, so the keys k0 to k299 each appear once, scrambled: i = 1
    // gives k119 and i = 2 gives k238.
    for (int i = 0; i < 300; ++i)
        manyAttributes << " k" << juce::String ((i * 7919) % 300) << "=\"" << juce::String (i) << "\"";

    // Mode comes last, behind all 300 unordered names.
    write ("doc-many-attributes-unordered", frameText (header + manyAttributes + " mode=\"0.1\"/>"));

    return 0;
}
