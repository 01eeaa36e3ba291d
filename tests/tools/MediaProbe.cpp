/*
 * Test helpers that run ffmpeg, ffprobe and espeak-ng as separate programs through runProgram, and
 * measure their results. makeSpeechTake synthesises a speech file once per folder and mixes it
 * with noise into a take. probeMedia and probedTag read ffprobe's JSON back. decodeWithFfmpeg
 * produces float samples, and reconstructedPeakDb upsamples those with libsoxr to find the peak
 * between samples.
 */
#include "tools/MediaProbe.h"
#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace murlane::test
{

bool runFfmpeg (std::vector<std::string> arguments)
{
    // Callers pass only what follows "-y". "-nostdin" keeps ffmpeg from reading the console, and
    // "-y" overwrites an existing output.
    arguments.insert (arguments.begin(), { "ffmpeg", "-nostdin", "-v", "error", "-y" });
    const auto result = runProgram (arguments);
    // A failed run marks the test as failed but still returns false, so callers can ASSERT on the
    // result or go on.
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

void makeSpeechTake (const juce::File& folder, const juce::File& take, int channels, int rate, double gainDb)
{
    const auto speech = folder.getChildFile ("speech.wav");

    // The synthesised speech is reused by later calls on the same folder.
    if (! speech.existsAsFile())
    {
        const auto spoken = runProgram ({ "espeak-ng", "-s", "165", "-w", pathOf (speech),
                                          "Hello and welcome. Today's guest says speech, sibilants and silence "
                                          "all shape the sound of a show. So, shall we start?" });
        // ASSERT returns from this function, so no take is written when espeak-ng fails.
        ASSERT_EQ (spoken.exitCode, 0) << "espeak-ng (Debian's espeak-ng) is needed: " << spoken.err;
    }

    // The speech is padded to 8 s and the noise is low-passed, then both are summed without
    // normalising and gain is applied. The limiter is added only when gainDb > 0. For stereo, the
    // right channel is 0.9 times the left. std::to_string gives six decimals, e.g.
    // "volume=12.000000dB".
    const auto mix = "[0:a]aresample=" + std::to_string (rate) + ",apad=whole_dur=8[s];[1:a]aresample=" + std::to_string (rate)
        + ",lowpass=f=3000[n];[s][n]amix=inputs=2:normalize=0,volume=" + std::to_string (gainDb) + "dB"
        + (gainDb > 0.0 ? ",alimiter=limit=0.98:level=false" : "") + (channels == 2 ? ",pan=stereo|c0=c0|c1=0.9*c0" : "");

    // The return value is not used here; a failure shows only through runFfmpeg's EXPECT.
    runFfmpeg ({ "-i", pathOf (speech), "-f", "lavfi", "-i", "anoisesrc=color=brown:amplitude=0.02:duration=8:seed=5",
                 "-filter_complex", mix, "-ar", std::to_string (rate), "-t", "8", "-c:a", "pcm_f32le", pathOf (take) });
}

juce::var probeMedia (const juce::File& file)
{
    const auto result = runProgram ({ "ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                                      "-show_chapters", file.getFullPathName().toStdString() });
    // A failed ffprobe gives a void var, so callers check isObject().
    return result.exitCode == 0 ? juce::JSON::parse (result.out) : juce::var();
}

juce::String probedTag (const juce::var& probe, const juce::String& key)
{
    // The key matches case-insensitively, and the first matching property wins.
    const auto find = [&key] (const juce::var& tags) -> juce::String {
        if (auto* object = tags.getDynamicObject())
            for (const auto& property : object->getProperties())
                if (property.name.toString().equalsIgnoreCase (key))
                    return property.value.toString();

        return {};
    };

    // Format-level tags take precedence; otherwise the first stream with a non-empty value is
    // used.
    if (const auto found = find (probe["format"]["tags"]); found.isNotEmpty())
        return found;

    if (const auto* streams = probe["streams"].getArray())
        for (const auto& stream : *streams)
            if (const auto found = find (stream["tags"]); found.isNotEmpty())
                return found;

    return {};
}

std::optional<juce::AudioBuffer<float>> decodeWithFfmpeg (const juce::File& file, double& sampleRate)
{
    const auto decoded = juce::File::createTempFile (".wav");
    const auto result = runProgram ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.getFullPathName().toStdString(),
                                      "-c:a", "pcm_f32le", decoded.getFullPathName().toStdString() });
    auto audio = result.exitCode == 0 ? readAudio (decoded) : std::nullopt;
    // The temp file is deleted whether decoding succeeded or not.
    decoded.deleteFile();

    if (! audio.has_value())
        return std::nullopt;

    // sampleRate is written only on success.
    sampleRate = audio->sampleRate;
    return std::move (audio->samples);
}

double reconstructedPeakDb (const juce::AudioBuffer<float>& samples, double sampleRate)
{
    constexpr int factor = 16;
    // Each call feeds at most 16384 frames. The output holds their 16x expansion plus headroom.
    constexpr size_t chunk = 1 << 14;
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    double peak = 0.0;

    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        // There is one mono resampler per channel, so no filter state crosses channels.
        soxr_t resampler = soxr_create (sampleRate, sampleRate * factor, 1, nullptr, &io, &quality, nullptr);
        std::vector<float> out (chunk * factor + 1024);
        const float* input = samples.getReadPointer (c);
        const auto frames = (size_t) samples.getNumSamples();

        for (size_t done = 0;;)
        {
            const float* from[] = { input + done };
            float* to[] = { out.data() };
            size_t used = 0, made = 0;
            // Once all input is consumed, calls pass null input to flush the filter's tail. The
            // loop ends at the first flush that produces nothing.
            const bool ending = done >= frames;
            soxr_process (resampler, ending ? nullptr : from, ending ? 0 : std::min (chunk, frames - done), &used, to, out.size(), &made);

            for (size_t i = 0; i < made; ++i)
                peak = std::max (peak, (double) std::abs (out[i]));

            done += used;

            if (ending && made == 0)
                break;
        }

        soxr_delete (resampler);
    }

    // The peak is taken over all channels. For example, a peak of 0.5 gives about -6.02 dB, and
    // silence gives -infinity.
    return 20.0 * std::log10 (peak);
}

} // namespace murlane::test
