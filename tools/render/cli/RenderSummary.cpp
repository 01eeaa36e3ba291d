/*
 * Builds the human-readable summary lines. fileSummary assembles parts from a FileRenderReport in
 * a fixed order: length and format, codec, noise reduction, levels and loudness (or why they were
 * not measured), decoded figures, delivery and timing. It joins these parts with "; ".
 * batchSummary does the same for the batch totals. Each anonymous helper produces one part, and
 * formatDecibels gives every decibel figure its text.
 */
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/loudness/NumberText.h"

#include <cmath>

namespace murlane::render
{

namespace
{

    juce::String channelText (int numChannels)
    {
        // One and two channels have names; any other count is spelled out, so 6 gives "6
        // channels".
        return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo"
                                                            : juce::String (numChannels) + " channels";
    }

    juce::String speedText (double audioSeconds, double wallSeconds)
    {
        // Audio time over wall time, rounded: 1.46 s of audio in 0.05 s gives 29.2, shown as "29x
        // real time". A zero wall time shows "instant" instead of dividing by zero.
        return wallSeconds > 0.0 ? juce::String (juce::roundToInt (audioSeconds / wallSeconds)) + "x real time"
                                 : juce::String ("instant");
    }

    /** "name a" alone, or "name a -> b" from input to output. */
    juce::String figure (const char* name, double in, const double* out, const char* unit)
    {
        // A null out leaves only the input figure, as for a file that was only measured; otherwise
        // the result reads like "peak -6.0 dBFS -> -0.1 dBFS".
        return juce::String (name) + " " + formatDecibels (in, unit) + (out != nullptr ? " -> " + formatDecibels (*out, unit) : juce::String());
    }

    juce::String levelsPart (const loudness::LoudnessFigures& in, const loudness::LoudnessFigures* out)
    {
        return figure ("peak", in.samplePeakDbfs, out != nullptr ? &out->samplePeakDbfs : nullptr, "dBFS") + ", "
            + figure ("RMS", in.rmsDbfs, out != nullptr ? &out->rmsDbfs : nullptr, "dBFS");
    }

    juce::String loudnessPart (const loudness::LoudnessFigures& in, const loudness::LoudnessFigures* out)
    {
        auto text = figure ("loudness", in.integratedLufs, out != nullptr ? &out->integratedLufs : nullptr, "LUFS") + ", "
            + figure ("LRA", in.loudnessRangeLu, out != nullptr ? &out->loudnessRangeLu : nullptr, "LU");

        // Only a true peak that was measured is shown: never the sample peak under its name.
        const bool truePeaks = ! std::isnan (in.truePeakDbtp) && (out == nullptr || ! std::isnan (out->truePeakDbtp));

        if (truePeaks)
            text << ", " << figure ("true peak", in.truePeakDbtp, out != nullptr ? &out->truePeakDbtp : nullptr, "dBTP");
        else if (out != nullptr && ! std::isnan (out->truePeakDbtp))
            text << ", true peak out " << formatDecibels (out->truePeakDbtp, "dBTP"); // a target's, on what was written

        return text;
    }

    /** A lossy output with a target: what the decoded file measures. */
    juce::String decodedPart (const FileRenderReport& report)
    {
        // Dereferences report.decoded without a check, so this is called only when it has a value,
        // as fileSummary ensures.
        return "decoded " + formatDecibels (report.decoded->integratedLufs, "LUFS") + ", true peak "
            + formatDecibels (report.decoded->truePeakDbtp, "dBTP") + " (" + plural (report.encodes, "encode") + ")";
    }

    juce::String deliveryPart (const DeliveryOutcome& delivery)
    {
        // The prefix is "album gain" when the delivery covered album files; the gain has one
        // decimal with its sign, e.g. "+7.6 dB".
        auto gain = juce::String (delivery.albumFiles > 0 ? "album gain " : "gain ") + loudness::signedText (delivery.gainDb, 1) + " dB";

        if (delivery.prelevelDb.has_value())
            gain = "levelled " + juce::String (loudness::signedText (*delivery.prelevelDb, 1)) + " dB, " + gain;

        const auto target = formatDecibels (delivery.targetLufs, "LUFS");
        // A missed target is named first, so the failure leads the part: "-16.0 LUFS not reached,
        // gain +0.0 dB".
        return delivery.reached ? gain + " to " + target : target + " not reached, " + gain;
    }

} // namespace

juce::String formatDecibels (double decibels, const char* unit)
{
    // Finite values get one decimal (-3.14 gives "-3.1 dBFS"); negative infinity, as silence
    // measures, prints "-inf".
    return (std::isfinite (decibels) ? juce::String (decibels, 1) : juce::String (decibels < 0.0 ? "-inf" : "inf")) + " " + unit;
}

juce::String fileSummary (const juce::String& name, const FileRenderReport& report)
{
    const auto audioSeconds = report.audioSeconds();
    juce::StringArray parts;
    // Durations under 10 s keep two decimals (1.46 s), longer ones one (12.3 s). The sample rate
    // is printed with no decimals.
    parts.add (juce::String (audioSeconds, audioSeconds < 10.0 ? 2 : 1) + " s " + channelText (report.numChannels)
               + (report.mixedToMono ? " (mixed down from stereo)" : "") + " at " + juce::String (report.sampleRate, 0) + " Hz"
               + (report.source.isNotEmpty() ? ", " + report.source : juce::String()));

    if (report.encoding.isNotEmpty())
        parts.add (report.encoding + (report.encodedRate.isNotEmpty() ? " at " + report.encodedRate : juce::String()));

    if (report.denoise.has_value())
        parts.add (report.denoise == denoise::Strength::strong ? "room noise reduced (strong)" : "room noise reduced");

    if (report.input.has_value())
    {
        // Points into report.output and is used only within this call; it is null for a
        // measured-only file, which drops the arrows.
        const auto* out = report.output.has_value() ? &*report.output : nullptr;
        parts.add (levelsPart (*report.input, out));
        parts.add (loudnessPart (*report.input, out));
    }
    else if (report.notMeasured.isNotEmpty())
    {
        // With no input figures, the reason they are missing takes the place of both level parts.
        parts.add ("loudness not measured: " + report.notMeasured);
    }

    if (report.decoded.has_value())
        parts.add (decodedPart (report));

    if (report.delivery.has_value())
        parts.add (deliveryPart (*report.delivery));

    parts.add (juce::String (report.seconds, 2) + " s (" + speedText (audioSeconds, report.seconds) + ")");
    return name + ": " + parts.joinIntoString ("; ");
}

juce::String batchSummary (const BatchTotal& total)
{
    juce::StringArray parts;
    // The main count is derived: 11 files with 1 failed and 7 done before gives 3 rendered. The
    // "done before" clause appears only when that count is above zero.
    parts.add (plural (total.files, "file") + ": " + juce::String (total.files - total.failed - total.done) + " " + total.what
               + ", " + juce::String (total.failed) + " failed" + (total.done > 0 ? ", " + juce::String (total.done) + " done before" : ""));
    parts.add (juce::String (total.audioSeconds, 1) + " s of audio in " + juce::String (total.wallSeconds, 2) + " s with "
               + plural (total.jobs, "job") + " (" + speedText (total.audioSeconds, total.wallSeconds) + ")");
    return parts.joinIntoString ("; ");
}

} // namespace murlane::render
