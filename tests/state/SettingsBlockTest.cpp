// The settings block as text: the writer against JUCE's own binary XML, the
// reader on large documents, byte-order marks and character references.

#include "state/StateSupport.h"
#include "framework/SettingsReader.h"
#include "framework/SettingsWriter.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace statetest;

namespace
{
// Hands the whole block to the processor the way a host does, with the size narrowed to the int
// that setStateInformation takes.
void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** What JUCE's copyXmlToBinary writes for the same element. */
juce::MemoryBlock writtenByJuce (const juce::XmlElement& element)
{
    juce::MemoryBlock block;
    // The reference bytes come from JUCE itself, so any difference in framing, escaping or
    // attribute order fails the comparisons below.
    juce::AudioProcessor::copyXmlToBinary (element, block);
    return block;
}

// Reads the literal as UTF-8, because the escaped multi-byte sequences below cannot go through the
// plain const char* constructor, which expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (SettingsBlock, WriterWritesTheBytesJuceWrites)
{
    juce::String everyAsciiCharacter;

    // Starts at 1 because a zero character cannot live inside a juce::String. The other 127 codes,
    // control characters included, must come out of the writer exactly as JUCE renders them.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAsciiCharacter += juce::String::charToString (c);

    // Both sides receive these pairs in this order, so the writer is also held to JUCE's attribute
    // order. The values cover line breaks, markup characters, an empty value, two-, three- and
    // four-byte UTF-8, and a non-ASCII name.
    const std::vector<std::pair<juce::String, juce::String>> attributes {
        { "mode", "0.2222" },
        { "ascii", everyAsciiCharacter },
        { "breaks", "one\r\ntwo\nthree\rfour\tfive" },
        { "markup", "<a href=\"x\">&amp;</a> 'single'" },
        { "empty", "" },
        { "accents", utf8 ("caf\xc3\xa9 \xe2\x9c\x93 \xef\xbf\xbd") },
        { "astral", utf8 ("\xf0\x9f\x8e\xb5 \xf4\x8f\xbf\xbf") },
        { utf8 ("n\xc3\xa4me"), "non-ASCII letters in the name" },
    };

    juce::XmlElement element ("settings");

    for (const auto& [name, value] : attributes)
        element.setAttribute (name, value);

    juce::MemoryBlock written;
    // The block starts out holding 17 bytes, the length of this text, so the equality below shows
    // that writeBlock replaces what was there instead of appending to it.
    written.append ("left-over content", 17);
    murlane::settings::writeBlock ("settings", attributes, written);

    EXPECT_EQ (written, writtenByJuce (element));
}

TEST (SettingsBlock, SaveIsWhatJuceWritesForTheSavedDocument)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    // The note value holds named entities and decimal and hex character references, and the
    // attributes stand out of key order.
    load (processor, frameElement ("<settings mode=\"0.1111\" note=\"a &lt;b&gt; &amp; &quot;c&quot;&#10;d&#9;e &#x263a;\""
                                   " zz=\"last\" aa=\"first\"/>"));

    const auto saved = saveOf (processor);
    const auto parsed = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (parsed, nullptr);
    // Reparsed and rewritten by JUCE, the saved bytes must not change: the save already is JUCE's
    // own rendering of the document it holds.
    EXPECT_EQ (saved, writtenByJuce (*parsed));
    // Every reference came back as its character, so the load decoded them rather than keeping
    // their text.
    EXPECT_EQ (parsed->getStringAttribute ("note"), utf8 ("a <b> & \"c\"\nd\te \xe2\x98\xba"));
}

TEST (SettingsBlock, LargeDocumentLoadsAndSavesCompletely)
{
    // Loading and saving once took time quadratic in the number of
    // attributes: most of a minute for this document. The names arrive in no order,
    // the way a hand-made document may hold them.
    constexpr int count = 50000;
    std::vector<int> order ((size_t) count);

    for (int i = 0; i < count; ++i)
        order[(size_t) i] = i;

    // A fixed seed gives the same shuffled order on every run, so any failure repeats.
    std::shuffle (order.begin(), order.end(), std::mt19937 (7));

    // Zero-padding to six digits makes key order match numeric order: a000009 sorts before
    // a000010, whereas unpadded a9 would sort after a10.
    auto nameOf = [] (int i) { return "a" + juce::String (i).paddedLeft ('0', 6); };
    auto valueOf = [] (int i) { return juce::String (i * 7); };

    juce::MemoryOutputStream element;
    element << "<settings";

    for (auto i : order)
        element << " " << nameOf (i) << "=\"" << valueOf (i) << "\"";

    // mode comes last in the text, after all 50000 others, and must still be found and applied.
    element << " mode=\"0.3333\"/>";

    ProbeProcessor processor;
    load (processor, frameElement (element.toString()));
    EXPECT_EQ (processor.mode->getValue(), 0.3333f);
    EXPECT_EQ (processor.extras().size(), (size_t) count + 1); // and "mode", until the next save

    // Saved twice, as autosaves do; the second save reloads to the same document.
    saveOf (processor);
    const auto saved = saveOf (processor);

    ProbeProcessor reloaded;
    load (reloaded, saved);
    EXPECT_EQ (reloaded.mode->getValue(), 0.3333f);

    const auto attributes = attributesOf (saved);
    // 50007 in all: mode, the 50000 numbered attributes and the six that the save writes.
    ASSERT_EQ (attributes.size(), (size_t) count + 7);
    EXPECT_EQ (attributes.front().first, "mode");

    // The rest in key order: the numbered ones first, then the six the save writes.
    for (int i = 0; i < count; ++i)
    {
        // Offset by one because mode takes index 0.
        const auto& [name, value] = attributes[(size_t) i + 1];

        if (name != nameOf (i) || value != valueOf (i))
        {
            // FAIL returns from the test, so only the first wrong attribute is reported rather
            // than thousands.
            FAIL() << "attribute " << i + 1 << " is " << name << "=\"" << value << "\"";
        }
    }

    // date_modified follows the numbered names because every one of them begins with "a".
    EXPECT_EQ (attributes[(size_t) count + 1].first, "date_modified");
}

TEST (SettingsBlock, ByteOrderMarkAtTheStartIsSkipped)
{
    const juce::String bom (utf8 ("\xef\xbb\xbf"));

    // A mark directly before the document loads. A second mark, or one after the declaration,
    // rejects the whole document.
    const struct
    {
        juce::String text;
        bool loads;
    } cases[] = {
        { bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings mode=\"0.1\"/>", true },
        { bom + "<settings mode=\"0.1\"/>", true },
        { bom + bom + "<settings mode=\"0.1\"/>", false },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + bom + "<settings mode=\"0.1\"/>", false },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor processor;
        // No case loads this value, so a rejected document shows up as 0.7 left in place.
        processor.mode->setValue (0.7f);
        load (processor, frameText (c.text));
        EXPECT_EQ (processor.mode->getValue(), c.loads ? 0.1f : 0.7f) << c.text;
    }
}

TEST (SettingsBlock, ReferencesToNonCharactersLoadAsReplacementCharacters)
{
    // Surrogates and numbers beyond U+10FFFF are no characters; saved again,
    // they became references that XML forbids. The rest of the value stays.
    const juce::String replacement (utf8 ("\xef\xbf\xbd"));

    // 0xD800 and 0xDFFF bound the surrogate range, and 55296 is 0xD800 in decimal. 0x110000 and
    // 1114112 lie one past the last code point, and 0xFFFFFFFF needs all 32 bits. The last two
    // cases are the nearest characters that stay.
    const struct
    {
        const char* reference;
        juce::String expected;
    } cases[] = {
        { "&#xD800;", replacement },
        { "&#xdfff;", replacement },
        { "&#55296;", replacement },
        { "&#x110000;", replacement },
        { "&#1114112;", replacement },
        { "&#xFFFFFFFF;", replacement },
        { "&#x10FFFF;", utf8 ("\xf4\x8f\xbf\xbf") },
        { "&#xD7FF;&#xE000;", utf8 ("\xed\x9f\xbf\xee\x80\x80") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reference);
        MurlaneAudioProcessor processor;
        // The a and b around the reference show that the rest of the value survives, and mode
        // after it shows that parsing kept going.
        load (processor, frameElement (juce::String ("<settings note=\"a") + c.reference + "b\" mode=\"0.5\"/>"));

        const auto saved = saveOf (processor);
        const auto attributes = attributesOf (saved);
        EXPECT_EQ (valueOf (attributes, "mode"), "0.5000");
        EXPECT_EQ (valueOf (attributes, "note"), "a" + c.expected + "b");

        // Each character of each saved value must be a Unicode scalar value, so no surrogate or
        // out-of-range reference can reappear.
        for (const auto& [name, value] : attributes)
            for (auto p = value.getCharPointer(); ! p.isEmpty();)
            {
                const auto code = (juce::uint32) p.getAndAdvance();
                EXPECT_TRUE (code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) << name << ": " << code;
            }
    }
}
