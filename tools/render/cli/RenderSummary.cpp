#include "RenderSummary.h"

namespace murlane::render
{

namespace
{

    juce::String channelText (int numChannels)
    {
        return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo"
                                                            : juce::String (numChannels) + " channels";
    }

    juce::String speedText (double audioSeconds, double wallSeconds)
    {
        return wallSeconds > 0.0 ? juce::String (juce::roundToInt (audioSeconds / wallSeconds)) + "x real time"
                                 : juce::String ("instant");
    }

    juce::String counted (int count, const char* noun)
    {
        return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
    }

} // namespace

juce::String fileSummary (const juce::String& name, const FileRenderReport& report)
{
    const auto audioSeconds = report.audioSeconds();
    juce::StringArray parts;
    parts.add (juce::String (audioSeconds, audioSeconds < 10.0 ? 2 : 1) + " s " + channelText (report.numChannels) + " at "
               + juce::String (report.sampleRate, 0) + " Hz");
    parts.add ("peak " + formatDecibels (report.input.peakDecibels()) + " -> " + formatDecibels (report.output.peakDecibels())
               + ", RMS " + formatDecibels (report.input.rmsDecibels()) + " -> " + formatDecibels (report.output.rmsDecibels()));
    parts.add (juce::String (report.seconds, 2) + " s (" + speedText (audioSeconds, report.seconds) + ")");
    return name + ": " + parts.joinIntoString ("; ");
}

juce::String batchSummary (const BatchTotal& total)
{
    juce::StringArray parts;
    parts.add (counted (total.files, "file") + ": " + juce::String (total.files - total.failed) + " rendered, "
               + juce::String (total.failed) + " failed");
    parts.add (juce::String (total.audioSeconds, 1) + " s of audio in " + juce::String (total.wallSeconds, 2) + " s with "
               + counted (total.jobs, "job") + " (" + speedText (total.audioSeconds, total.wallSeconds) + ")");
    return parts.joinIntoString ("; ");
}

} // namespace murlane::render
