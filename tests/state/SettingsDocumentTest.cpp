// The settings document as the processor writes and reads it.

#include "state/StateSupport.h"
#include "framework/PlatformInfo.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>
#include <atomic>

using namespace statetest;

namespace
{
// The parameter as hosts and the settings document see it.
juce::AudioProcessorParameter& modeOf (MurlaneAudioProcessor& processor)
{
    // Returned as the base class so that setValue and getValue are the normalised calls a host
    // makes.
    return processor.getModeParameter();
}

void load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    // Passes the whole block, with its size narrowed to int, as a host would.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
}

TEST (SettingsDocument, FreshProcessorWritesOneLineOfXmlInJucesBinaryFraming)
{
    MurlaneAudioProcessor processor;

    // The save falls between these two readings. A second may tick during it, so the stamp may
    // match either one.
    const auto before = std::time (nullptr);
    const auto block = saveOf (processor);
    const auto after = std::time (nullptr);

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // These four bytes are 0x21324356 stored least significant byte first, the magic that JUCE's
    // binary XML framing starts with.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // Bytes 4 to 7 hold the text length, least significant byte first.
    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    // Eight header bytes, the text and one terminating zero: a 100-byte text makes a 109-byte
    // block.
    ASSERT_EQ (block.getSize(), 9 + length);
    EXPECT_EQ (bytes[8 + length], 0);
    // The zero may come only after the text, never inside it.
    EXPECT_EQ (std::memchr (bytes + 8, 0, length), nullptr);

    const auto text = blockText (block);
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes + 8), (int) length));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "));
    EXPECT_TRUE (text.endsWith ("/>"));
    // Neither a carriage return nor a line feed appears, so the document is one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto attributes = attributesOf (block);
    // mode comes first, and the others follow in key order.
    const std::vector<juce::String> expectedOrder { "mode", "date_modified", "daw", "plugin",
                                                    "pluginversion", "samplerate", "username" };
    EXPECT_EQ (namesOf (attributes), expectedOrder);

    EXPECT_EQ (valueOf (attributes, "mode"), "0.2222");
    EXPECT_EQ (valueOf (attributes, "plugin"), "Tavrik Murlane");
    EXPECT_EQ (valueOf (attributes, "plugin"), processor.getName());
    EXPECT_EQ (valueOf (attributes, "pluginversion"), "242");
    // No rate was set on this processor, and the attribute then reads 0.
    EXPECT_EQ (valueOf (attributes, "samplerate"), "0");
    EXPECT_EQ (valueOf (attributes, "username"), murlane::platform::userName());
    EXPECT_EQ (valueOf (attributes, "daw"),
               murlane::platform::hostPathTail (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName()));
    // The host name is the tail of the running executable's path, here the test program itself.
    EXPECT_TRUE (valueOf (attributes, "daw").endsWith ("/murlane_state_tests"));

    const auto stamp = valueOf (attributes, "date_modified");
    EXPECT_TRUE (stamp == murlane::platform::utcTimestamp (before) || stamp == murlane::platform::utcTimestamp (after))
        << stamp;
}

TEST (SettingsDocument, SampleRateIsWrittenAsAnIntegerAndNeverFromAnUnsoundRate)
{
    // The rate is cut towards zero, not rounded, as 44100.7 becoming 44100 shows. NaN, both
    // infinities and 1e12, which exceeds the int range, all write 0, while the int maximum
    // 2147483647 still fits.
    const struct
    {
        double rate;
        const char* text;
    } cases[] = {
        { 48000.0, "48000" },
        { 44100.7, "44100" },
        { 2147483647.9, "2147483647" },
        { std::numeric_limits<double>::quiet_NaN(), "0" },
        { std::numeric_limits<double>::infinity(), "0" },
        { -std::numeric_limits<double>::infinity(), "0" },
        { 1.0e12, "0" },
    };

    for (const auto& c : cases)
    {
        MurlaneAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (c.rate, 512);
        EXPECT_EQ (valueOf (attributesOf (saveOf (processor)), "samplerate"), c.text) << c.rate;
    }
}

TEST (SettingsDocument, ParameterValueIsWrittenWithFourDecimalsAndComesBackRounded)
{
    // Four decimals, rounded: 0.123456 writes 0.1235 and 0.99996 rounds up to 1.0000.
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        { 0.0f, "0.0000" },
        { 1.0f / 9.0f, "0.1111" },
        { 0.123456f, "0.1235" },
        { 0.99996f, "1.0000" },
        { 1.0f, "1.0000" },
    };

    for (const auto& c : cases)
    {
        MurlaneAudioProcessor saved;
        modeOf (saved).setValue (c.value);
        const auto block = saveOf (saved);
        EXPECT_EQ (valueOf (attributesOf (block), "mode"), c.text);

        MurlaneAudioProcessor loaded;
        load (loaded, block);
        // The loaded value equals the written text read as a number, so anything beyond the fourth
        // decimal is lost on the round trip: 1/9 comes back as 0.1111.
        EXPECT_EQ (modeOf (loaded).getValue(), (float) juce::String (c.text).getDoubleValue()) << c.text;
    }
}

TEST (SettingsDocument, LoadedValuesAreReadAsNumbersAndLimitedToTheRange)
{
    // Out-of-range numbers clamp to 0 or 1, and text that is no number reads as 0. A number
    // followed by other characters keeps its numeric start, so 0.25abc gives 0.25. Exponents with
    // many leading zeros read as their value, so 5e-00000000001 is 0.5.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "0.5", 0.5f },
        { "1.5", 1.0f },
        { "-3", 0.0f },
        { "1e400", 1.0f },
        { "0.5e00000000000000000000000", 0.5f },
        { "0.5e4294967296", 1.0f },  // exponents too long for JUCE's reader,
        { "0.5e-4294967297", 0.0f }, // which would wrap them round to 0 and -1
        { "5e-00000000001", 0.5f },
        { "nan", 0.0f },
        { "Medium", 0.0f },
        { "0.25abc", 0.25f },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor processor;
        // No case expects 0.7, so each document does set the parameter, even when its text is no
        // number.
        processor.mode->setValue (0.7f);
        load (processor, frameElement (juce::String ("<settings mode=\"") + c.text + "\"/>"));
        EXPECT_EQ (processor.mode->getValue(), c.expected) << c.text;
    }
}

TEST (SettingsDocument, UnknownAttributesSurviveAndEmptyOnesAreDropped)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    // Names out of order, an escaped value, an empty value, and username and daw as some other
    // machine wrote them.
    load (processor, frameElement ("<settings zeta=\"last\" mode=\"0.3333\" colour=\"teal &amp; &quot;grey&quot;\""
                                   " empty=\"\" username=\"someone else\" daw=\"old/host\" aaa=\"first\"/>"));

    EXPECT_EQ (modeOf (processor).getValue(), 0.3333f);

    const auto attributes = attributesOf (saveOf (processor));
    // aaa, colour and zeta come through in key order among the six attributes that the save
    // writes, and empty is gone.
    const std::vector<juce::String> expectedOrder { "mode", "aaa", "colour", "date_modified", "daw", "plugin",
                                                    "pluginversion", "samplerate", "username", "zeta" };
    EXPECT_EQ (namesOf (attributes), expectedOrder);
    EXPECT_EQ (valueOf (attributes, "mode"), "0.3333");
    EXPECT_EQ (valueOf (attributes, "colour"), "teal & \"grey\"");
    EXPECT_EQ (valueOf (attributes, "aaa"), "first");
    EXPECT_EQ (valueOf (attributes, "zeta"), "last");
    EXPECT_EQ (valueOf (attributes, "samplerate"), "44100");
    // username and daw describe the saving machine, so the loaded values are replaced.
    EXPECT_EQ (valueOf (attributes, "username"), murlane::platform::userName());
    EXPECT_NE (valueOf (attributes, "daw"), "old/host");
}

TEST (SettingsDocument, DocumentWithoutTheParameterKeepsItButReplacesTheOtherAttributes)
{
    ProbeProcessor processor;
    load (processor, frameElement ("<settings mode=\"0.6\" colour=\"teal\"/>"));
    saveOf (processor);

    // A document without mode leaves the parameter as it was but replaces every other attribute,
    // so colour from the first load is gone.
    load (processor, frameElement ("<settings shade=\"dark\"/>"));

    EXPECT_EQ (processor.mode->getValue(), 0.6f);
    const std::map<juce::String, juce::String> expected { { "shade", "dark" } };
    EXPECT_EQ (processor.extras(), expected);

    const auto attributes = attributesOf (saveOf (processor));
    // Here "(absent)" marks a name missing from the saved document.
    EXPECT_EQ (valueOf (attributes, "colour"), "(absent)");
    EXPECT_EQ (valueOf (attributes, "shade"), "dark");
    EXPECT_EQ (valueOf (attributes, "mode"), "0.6000");
}

TEST (SettingsDocument, RejectedBlocksChangeNothingButStillScheduleARecalculation)
{
    const auto valid = frameElement ("<settings mode=\"0.9\" colour=\"red\"/>");

    // Copies the valid block and overwrites the one byte at index.
    auto withByte = [&valid] (size_t index, unsigned char byte) {
        auto block = valid;
        static_cast<unsigned char*> (block.getData())[index] = byte;
        return block;
    };

    auto withLength = [&valid] (juce::uint32 length) {
        auto block = valid;
        // Word 1 is the length field at bytes 4 to 7, stored least significant byte first on any
        // machine.
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };

    // No size given: the size of the block.
    const struct
    {
        // Sizes of 8 or less leave no room for any text, and 0x80000000 is negative as a signed
        // 32-bit length. A length of 50 ends the text inside the start tag, and the tag name must
        // match settings exactly, case included.
        const char* what;
        juce::MemoryBlock block;
        std::optional<int> size;
        bool nullData;
    } cases[] = {
        { "null data", valid, {}, true },
        { "negative size", valid, -1, false },
        { "most negative size", valid, std::numeric_limits<int>::min(), false },
        { "zero size", valid, 0, false },
        { "8 bytes", valid, 8, false },
        { "bad magic", withByte (0, 0x57), {}, false },
        { "length 0", withLength (0), {}, false },
        { "negative length", withLength (0x80000000u), {}, false },
        { "text cut inside the element", withLength (50), {}, false },
        { "not XML", frameText ("hello"), {}, false },
        { "text ending inside a character reference", frameElement ("<settings mode=\"0.9\" name=\"&#x4"), {}, false },
        { "tag in other case", frameElement ("<Settings mode=\"0.9\"/>"), {}, false },
        { "other tag", frameElement ("<preset mode=\"0.9\"/>"), {}, false },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor processor;
        load (processor, frameElement ("<settings mode=\"0.25\" colour=\"teal\"/>"));
        // Each call returns the count scheduled since the last call and resets it: 1 for the load,
        // then 0.
        ASSERT_EQ (processor.recalculationsBeforeNextFrame(), 1);
        ASSERT_EQ (processor.recalculationsBeforeNextFrame(), 0);
        const auto extrasBefore = processor.extras();

        const auto size = c.size.value_or ((int) c.block.getSize());
        processor.setStateInformation (c.nullData ? nullptr : c.block.getData(), size);

        EXPECT_EQ (processor.mode->getValue(), 0.25f) << c.what;
        EXPECT_EQ (processor.extras(), extrasBefore) << c.what;
        // Even a rejected block schedules one recalculation, while the parameter and the extras
        // stay as they were.
        EXPECT_EQ (processor.recalculationsBeforeNextFrame(), 1) << c.what;
    }
}

TEST (SettingsDocument, LengthBeyondTheDataIsCutToTheData)
{
    const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings mode=\"0.9\" colour=\"red\"/>");

    // Without the trailing zero byte too: the text ends where the data ends.
    juce::MemoryOutputStream out;
    // writeInt writes the least significant byte first, so the magic lands as JUCE frames it.
    out.writeInt (0x21324356);
    // The length claims 1000 bytes more than exist, and the loader reads the text only up to the
    // end of the data.
    out.writeInt (text.getNumBytesAsUTF8() + 1000);
    out << text;
    const auto block = out.getMemoryBlock();

    ProbeProcessor processor;
    // Takes any count pending from before the load, so the 1 below belongs to the load alone.
    processor.recalculationsBeforeNextFrame();
    load (processor, block);

    EXPECT_EQ (processor.mode->getValue(), 0.9f);
    EXPECT_EQ (processor.extras().at ("colour"), "red");
    EXPECT_EQ (processor.recalculationsBeforeNextFrame(), 1);
}

TEST (SettingsDocument, SavingAndLoadingOnTwoThreadsWhileAudioRunsIsSafe)
{
    // A host may autosave on a worker thread while the user loads a preset and
    // audio keeps running. Each loaded document replaces a good number of
    // attributes, so saves and loads that overlapped would corrupt the map.
    std::vector<juce::MemoryBlock> documents;

    for (int d = 0; d < 4; ++d)
    {
        // mode values are 0.0000, 0.1111, 0.2222 and 0.3333 for d from 0 to 3.
        juce::String element ("<settings mode=\"" + juce::String (d / 9.0, 4) + "\"");

        // Names extra(a*4+d) keep the documents apart: d = 1 gives extra1 and extra5 up to
        // extra93, so each load replaces all 24 extras.
        for (int a = 0; a < 24; ++a)
            element << " extra" << juce::String (a * 4 + d) << "=\"value " << juce::String (d) << "\"";

        documents.push_back (frameElement (element + "/>"));
    }

    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);

    constexpr int rounds = 1500;
    std::atomic<int> finished { 0 };
    std::atomic<int> badSaves { 0 };

    std::thread saver ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);

            // A save that did not produce a whole, parseable document would lack this plugin
            // value.
            if (valueOf (attributesOf (block), "plugin") != "Tavrik Murlane")
                ++badSaves;
        }

        ++finished;
    });

    std::thread loader ([&] {
        for (int i = 0; i < rounds; ++i)
            load (processor, documents[(size_t) i % documents.size()]);

        ++finished;
    });

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    bool allFinite = true;
    int blocks = 0;

    // Audio runs on this thread until both workers have finished their 1500 rounds.
    while (finished.load() < 2)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.3f * std::sin (0.01f * (float) (blocks * 64 + i)));

        processor.processBlock (buffer, midi);
        ++blocks;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                allFinite = allFinite && std::isfinite (buffer.getSample (ch, i));
    }

    saver.join();
    loader.join();

    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_TRUE (allFinite);
    // At least one block started before both workers were done.
    EXPECT_GT (blocks, 0);
}

TEST (SettingsDocument, IllFormedUtf8IsReadAsReplacementCharacters)
{
    // The value stands before "mode", so the parameter shows whether the
    // parser stayed in step with the text after the ill-formed bytes.
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

    // Each ill-formed byte gives one replacement, except in sequences cut short: the lone 0xe2
    // gives one before the intact +, and the three bytes of a cut four-byte character give just
    // one.
    const struct
    {
        const char* bytes;
        juce::String expected;
    } cases[] = {
        { "\xe2+", replacement + "+" },                              // lead byte without its continuation
        { "caf\xe9", "caf" + replacement },                          // Latin-1 text right before the quote
        { "\xf0\x9f\x8e", replacement },                             // 4-byte character cut short
        { "\x80", replacement },                                     // continuation byte alone
        { "\xc0\xaf", replacement + replacement },                   // overlong form
        { "\xed\xa0\x80", replacement + replacement + replacement }, // surrogate
        { "\xf8\x88\x80\x80\x80", juce::String::repeatedString (replacement, 5) },
        { "\xe2\x9c\x93 ok", juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x93 ok")) },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings note=\"";
        // The note bytes go in raw, since a juce::String could not hold them ill-formed, and the
        // framing is then written by hand around them.
        text.write (c.bytes, std::strlen (c.bytes));
        text << "\" mode=\"0.5\"/>";

        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        // The length counts the text alone, not the zero byte written after it.
        block.writeInt ((int) text.getDataSize());
        block.write (text.getData(), text.getDataSize());
        block.writeByte (0);

        ProbeProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getDataSize());

        EXPECT_EQ (processor.mode->getValue(), 0.5f) << c.bytes;
        const auto extras = processor.extras();
        EXPECT_EQ (extras.count ("note") ? extras.at ("note") : juce::String ("(absent)"), c.expected) << c.bytes;
    }
}

TEST (SettingsDocument, BlocksThatOnceBrokeTheLoaderLoadSafely)
{
    // Inputs the state fuzzer found; each must load, save a sound document
    // and leave the processor producing numbers.
    const auto folder = juce::File (MURLANE_SOURCE_DIR).getChildFile ("tests/state/regressions");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.bin");
    // An empty or moved folder fails here instead of passing with nothing checked.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        MurlaneAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 64);
        load (processor, input);

        const auto saved = saveOf (processor);
        // Even after these inputs, the saved document still puts mode first.
        EXPECT_EQ (namesOf (attributesOf (saved)).front(), "mode") << file.getFileName();

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // One impulse on channel 0, so the block has more than silence to process.
        buffer.setSample (0, 0, 0.5f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                EXPECT_TRUE (std::isfinite (buffer.getSample (ch, i))) << file.getFileName();
    }
}

TEST (SettingsDocument, ContentOfTheElementIsNotRead)
{
    // Only the tag name and the attributes count. Content is never read:
    // JUCE's parser loops for ever on the first case and runs out of stack
    // on the second.
    const juce::String deepNesting = juce::String::repeatedString ("<a>", 300000) + juce::String::repeatedString ("</a>", 300000);

    const struct
    {
        const char* what;
        juce::String document;
    } cases[] = {
        { "processing instruction before text", "<settings mode=\"0.5\"><?pi?>text</settings>" },
        { "deep nesting", "<settings mode=\"0.5\">" + deepNesting + "</settings>" },
        { "unclosed content", "<settings mode=\"0.5\"><a>" }, // a full parse would reject it
    };

    for (const auto& c : cases)
    {
        ProbeProcessor processor;
        load (processor, frameText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + c.document));
        // mode comes from the start tag alone, so each case loads whatever follows that tag.
        EXPECT_EQ (processor.mode->getValue(), 0.5f) << c.what;
    }
}

TEST (SettingsDocument, DocumentTypeDeclarationIsIgnored)
{
    // JUCE's expansion of the first entity never ends. Without the
    // declaration an entity reference reads as the entity's name.
    const struct
    {
        // With a complete declaration the document loads and &who; reads as who. With the
        // declaration unterminated the document is rejected, mode stays 0.25 and no name is
        // stored.
        const char* what;
        juce::String prolog;
        float mode;
        const char* name;
    } cases[] = {
        { "entity with a reference", "<!DOCTYPE settings [<!ENTITY who \"ab;c&d\">]>", 0.5f, "who" },
        { "after a comment and an instruction", "<!-- note --> <?pi?> <!DOCTYPE settings [<!ENTITY who \"x\">]>", 0.5f, "who" },
        { "declaration without its end", "<!DOCTYPE settings [<!ENTITY who \"x\">", 0.25f, "(absent)" },
    };

    for (const auto& c : cases)
    {
        ProbeProcessor processor;
        // Only the rejected case keeps this value.
        processor.mode->setValue (0.25f);
        load (processor, frameText ("<?xml version=\"1.0\"?>" + c.prolog + "<settings mode=\"0.5\" name=\"&who;\"/>"));

        EXPECT_EQ (processor.mode->getValue(), c.mode) << c.what;
        const auto extras = processor.extras();
        EXPECT_EQ (extras.count ("name") ? extras.at ("name") : juce::String ("(absent)"), c.name) << c.what;
    }
}
