// The JSON Lines report: every line is one valid JSON object whatever the
// file names hold, figures that do not exist are null.

#include "tools/render/loudness/LoudnessReport.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace murlane::loudness
{
namespace
{

    TEST (LoudnessReport, EscapesFileNamesIntoValidJson)
    {
        struct Case
        {
            std::string bytes;
            std::string json;
        };

        const Case cases[] = {
            { "take 1.wav", "\"take 1.wav\"" },
            { "say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\"" },
            { "a\nb\tc\rd\x01\x1f\x7f", "\"a\\nb\\tc\\rd\\u0001\\u001f\\u007f\"" },
            { "\x1b]0;title\x07 \xC2\x9B"
              "2J \xC2\xA0",
              "\"\\u001b]0;title\\u0007 \\u009b2J \xC2\xA0\"" },                                              // C1 too; U+00A0 is no control
            { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x99\"" }, // UTF-8 stays as it is
            { "caf\xE9.wav", "\"caf\xEF\xBF\xBD.wav\"" },                                                     // Latin-1: U+FFFD
            { "\x80\xBF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },                                                   // lone continuation bytes
            { "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },                                                   // an overlong '/'
            { "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },                                   // a surrogate
            { "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },                   // above U+10FFFF
            { "end\xE2\x82", "\"end\xEF\xBF\xBD\xEF\xBF\xBD\"" },                                             // cut short
            { std::string ("nul\0byte", 8), "\"nul\\u0000byte\"" },
        };

        for (const auto& c : cases)
        {
            const auto json = jsonString (c.bytes);
            EXPECT_EQ (json, c.json) << c.bytes;

            // An independent parser reads it back to the same characters (JUCE's
            // strings end at a NUL, so not that one).
            if (c.bytes.find ('\0') != std::string::npos)
                continue;

            juce::var array;
            // Wrapped in brackets, the result is a one-element JSON array whose element 0 is the
            // decoded string.
            const auto parsing = juce::JSON::parse ("[" + juce::String::fromUTF8 (json.data(), (int) json.size()) + "]", array);
            ASSERT_TRUE (parsing.wasOk() && array.isArray()) << json << ": " << parsing.getErrorMessage();
            const auto parsed = array[0];
            EXPECT_TRUE (parsed.isString()) << json;
            // The expected JSON without its quotes equals the decoded text only when it holds no
            // escapes. So "take 1.wav" and the UTF-8 cases are compared character for character,
            // while escaped ones such as "say \"hi\"" are only checked to parse as strings.
            const auto text = c.json.substr (1, c.json.size() - 2);
            if (text.find ('\\') == std::string::npos)
                EXPECT_EQ (parsed.toString().toStdString(), text) << json;
        }
    }

    // The line has a fixed key order and always all 17 keys. Fields that are not set print null,
    // and numbers are written with two decimals.
    TEST (LoudnessReport, WritesOneObjectPerFileWithNullsForWhatIsNotThere)
    {
        ReportRow measured;
        measured.input = "quiet take.wav";
        // Minus infinity has no JSON number, so it is written as null.
        measured.in.integratedLufs = minusInfinity;
        measured.in.loudnessRangeLu = 0.0;
        // Rounded to two decimals: -80.004 prints as -80.00, just as 8.456 reads back as 8.46 and
        // -3.217 as -3.22 below.
        measured.in.samplePeakDbfs = -80.004;
        measured.in.rmsDbfs = -91.5;

        ReportRow rendered;
        // The lone 0xFF is not UTF-8, so the file name reaches the report with U+FFFD in its
        // place, as the check on input below expects.
        rendered.input = "in/take\xFF.wav";
        rendered.output = "out/take.wav";
        rendered.mode = "Powerful";
        rendered.denoise = true;
        rendered.denoiseStrength = "strong";
        rendered.targetLufs = -19.0;
        rendered.targetName = "podcast";
        rendered.truePeakCeiling = -1.0;
        rendered.gainDb = 8.456;
        rendered.prelevelDb = -3.217;
        rendered.in.integratedLufs = -27.012;
        rendered.in.truePeakDbtp = -5.98;
        // out and decoded are optional. Assigning engages them, while measured leaves them empty
        // and they print as null.
        rendered.out = LoudnessFigures {};
        rendered.out->integratedLufs = -19.04;
        rendered.out->truePeakDbtp = -1.02;
        rendered.decoded = LoudnessFigures {};
        rendered.decoded->truePeakDbtp = -1.1;
        rendered.encodes = 2;
        rendered.reached = true;

        // The whole line is compared exactly, including the trailing newline. note is an empty
        // string rather than null.
        EXPECT_EQ (reportLine (measured),
                   "{\"input\":\"quiet take.wav\",\"output\":null,\"mode\":null,\"denoise\":null,\"denoise_strength\":null,\"target\":null,\"target_name\":null,"
                   "\"true_peak_ceiling\":null,\"gain_db\":null,\"prelevel_db\":null,"
                   "\"in\":{\"lufs\":null,\"lra\":0.00,\"true_peak_dbtp\":null,\"sample_peak_dbfs\":-80.00,\"rms_dbfs\":-91.50},"
                   "\"out\":null,\"decoded\":null,\"encodes\":null,\"reached\":null,\"note\":\"\",\"error\":null}\n");

        std::string error;
        const auto path = juce::File::createTempFile (".jsonl").getFullPathName().toStdString();
        auto file = ReportFile::create (path, error);
        ASSERT_NE (file, nullptr) << error;
        // Both rows go through ReportFile, so the file must hold one object per line.
        ASSERT_TRUE (file->write (measured, error)) << error;
        ASSERT_TRUE (file->write (rendered, error)) << error;
        ASSERT_TRUE (file->close (error)) << error;

        std::ifstream lines (path);
        std::string line;
        std::vector<juce::var> objects;

        // Each line is parsed on its own, so a line that is not a complete JSON object fails here.
        while (std::getline (lines, line))
            objects.push_back (juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size())));

        // The file is removed before the first ASSERT, so an assertion that returns early does not
        // leave it behind.
        std::remove (path.c_str());
        ASSERT_EQ (objects.size(), 2u);

        const auto& row = objects[1];
        EXPECT_EQ (row["input"].toString(), juce::String::fromUTF8 ("in/take\xEF\xBF\xBD.wav"));
        EXPECT_EQ (row["mode"].toString(), "Powerful");
        EXPECT_TRUE ((bool) row["denoise"]);
        EXPECT_EQ (row["denoise_strength"].toString(), "strong");
        EXPECT_EQ ((double) row["target"], -19.0);
        EXPECT_EQ ((double) row["gain_db"], 8.46);
        EXPECT_EQ ((double) row["prelevel_db"], -3.22);
        EXPECT_EQ ((double) row["in"]["lufs"], -27.01);
        // rendered.in's sample peak was never set, and its default value is written as null.
        EXPECT_TRUE (row["in"]["sample_peak_dbfs"].isVoid()); // the default: silence
        EXPECT_EQ ((double) row["out"]["true_peak_dbtp"], -1.02);
        EXPECT_EQ ((double) row["decoded"]["true_peak_dbtp"], -1.1);
        EXPECT_EQ ((int) row["encodes"], 2);
        EXPECT_TRUE ((bool) row["reached"]);
        EXPECT_TRUE (row["error"].isVoid());
        // The count matches the 17 keys of the expected line for measured.
        EXPECT_EQ (row.getDynamicObject()->getProperties().size(), 17);
    }

    TEST (LoudnessReport, SaysWhyItCannotBeWritten)
    {
        std::string error;
        // create returns nullptr on failure and puts the system's message in error. The exact text
        // compared below is the one the platform gives for a missing folder.
        EXPECT_EQ (ReportFile::create ("/nonexistent-folder/report.jsonl", error), nullptr);
        EXPECT_EQ (error, "No such file or directory");
    }

} // namespace
} // namespace murlane::loudness
