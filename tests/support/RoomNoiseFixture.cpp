/*
 * Builds the room-noise fixture. espeak-ng speaks each phrase into a temporary WAV file, which is
 * read back as mono, and libspeexdsp can resample the phrases. makeFixture trims, scales and
 * concatenates the phrases with pauses, then adds pink noise in each channel. It records the
 * speech and pause windows it lays out, and levelDb, gapDb and octaveBandsDb measure those windows
 * over every channel of a buffer they fit inside.
 */
#include "support/RoomNoiseFixture.h"
#include "support/TestNoise.h"

#include <juce_dsp/juce_dsp.h>

#include <sndfile.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <stdexcept>

namespace murlane::test::roomnoise
{

namespace
{

    const char* const phraseTexts[] = {
        "Most spoken word is recorded in ordinary rooms.",
        "The quick brown fox jumps over the lazy dog.",
        "Please keep the pauses between the phrases quiet.",
        "A second speaker answers from across the table.",
    };

    // At 48 kHz the pause is 96000 samples and each trimmed edge is 2400.
    constexpr double pauseSeconds = 2.0;
    constexpr double trimSeconds = 0.05;

    std::vector<float> readMono (const juce::File& file, double& rate)
    {
        SF_INFO info {};
        SNDFILE* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        // A file that cannot be opened or is not mono throws, so every phrase holds one channel at
        // the rate written back through rate.
        if (sound == nullptr || info.channels != 1)
            throw std::runtime_error ("cannot read what espeak-ng wrote");

        std::vector<float> samples ((size_t) info.frames);
        sf_readf_float (sound, samples.data(), info.frames);
        sf_close (sound);
        rate = info.samplerate;
        return samples;
    }

    /** libspeexdsp's resampler at its best quality, its delay taken out. */
    std::vector<float> resampleOne (const std::vector<float>& input, double from, double to)
    {
        // Equal rates return a copy untouched, with no resampler delay to remove.
        if (from == to)
            return input;

        int error = 0;
        auto* resampler = speex_resampler_init (1, (spx_uint32_t) from, (spx_uint32_t) to, SPEEX_RESAMPLER_QUALITY_MAX, &error);

        if (resampler == nullptr)
            throw std::runtime_error ("cannot resample the phrases");

        // Skipping the initial zeros removes the filter's latency from the start; the 4096 zeros
        // appended below flush its tail, and the output is cut to the input's length scaled by the
        // rate ratio.
        speex_resampler_skip_zeros (resampler);
        std::vector<float> padded (input);
        padded.resize (input.size() + 4096, 0.0f);
        std::vector<float> output ((size_t) ((double) padded.size() * to / from) + 16);
        auto inLength = (spx_uint32_t) padded.size(), outLength = (spx_uint32_t) output.size();
        speex_resampler_process_float (resampler, 0, padded.data(), &inLength, output.data(), &outLength);
        speex_resampler_destroy (resampler);
        // 1000 samples from 22050 to 48000 Hz give round(2176.87) = 2177.
        output.resize ((size_t) std::llround ((double) input.size() * to / from));
        return output;
    }

    /** Pink noise: white noise through Paul Kellet's filter (within 0.05 dB of -3 dB per octave above 10 Hz at 44.1 kHz). */
    std::vector<float> pinkNoise (size_t length, std::uint32_t seed)
    {
        TestNoise white (seed);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<float> noise (length);

        // Each b term is a one-pole low-pass of the white input with its own pole; their sum with
        // a direct white term approximates the pink slope, and b6 adds the previous sample's white
        // value, a one-sample delay.
        for (auto& sample : noise)
        {
            const double w = white.nextSigned();
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            sample = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            b6 = w * 0.115926;
        }

        return noise;
    }

    // count receives the number of samples summed over every channel and window, so windows must
    // lie inside the buffer.
    double sumOfSquares (const juce::AudioBuffer<float>& audio, const std::vector<Window>& windows, juce::int64& count)
    {
        double sum = 0.0;
        count = 0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float* samples = audio.getReadPointer (c);

            for (const auto& window : windows)
            {
                for (auto i = window.begin; i < window.end; ++i)
                    sum += (double) samples[i] * samples[i];

                count += window.end - window.begin;
            }
        }

        return sum;
    }

} // namespace

Phrases speakPhrases()
{
    // One temporary file is rewritten by each espeak-ng run and read back before the next, and
    // sampleRate ends as the rate of the last file read.
    const juce::TemporaryFile wav (".wav");
    Phrases spoken;

    for (const auto* text : phraseTexts)
    {
        juce::ChildProcess espeak;

        // A start failure, more than 30 seconds of running, or a non-zero exit all throw.
        if (! espeak.start (juce::StringArray { "espeak-ng", "-w", wav.getFile().getFullPathName(), text }, 0) || ! espeak.waitForProcessToFinish (30000)
            || espeak.getExitCode() != 0)
            throw std::runtime_error ("cannot run espeak-ng (it comes with the test packages: scripts/install-deps.sh tests)");

        spoken.phrases.push_back (readMono (wav.getFile(), spoken.sampleRate));
    }

    return spoken;
}

Phrases resample (const Phrases& phrases, double sampleRate)
{
    Phrases resampled;
    resampled.sampleRate = sampleRate;

    for (const auto& phrase : phrases.phrases)
        resampled.phrases.push_back (resampleOne (phrase, phrases.sampleRate, sampleRate));

    return resampled;
}

Fixture makeFixture (const Phrases& phrases, int numChannels, double noiseDbfs)
{
    const double sampleRate = phrases.sampleRate;
    std::vector<float> speech;
    Fixture fixture;
    fixture.sampleRate = sampleRate;
    const auto trim = (juce::int64) (trimSeconds * sampleRate);
    const auto pause = (juce::int64) (pauseSeconds * sampleRate);

    for (size_t p = 0; p < phrases.phrases.size(); ++p)
    {
        const auto& phrase = phrases.phrases[p];
        float peak = 0.0f;

        for (const float sample : phrase)
            peak = std::max (peak, std::abs (sample));

        size_t first = 0, last = phrase.size();

        // Leading and trailing samples below 1% of the phrase's peak are dropped before its
        // windows are laid out.
        while (first < last && std::abs (phrase[first]) < 0.01f * peak)
            ++first;

        while (last > first && std::abs (phrase[last - 1]) < 0.01f * peak)
            --last;

        // Even phrases peak at -3 dBFS and odd ones at -12: a gain of 10^(-3/20) / peak, about
        // 0.708 / peak, for the first.
        const double gain = std::pow (10.0, (p % 2 == 0 ? -3.0 : -12.0) / 20.0) / peak;
        const auto begin = (juce::int64) speech.size();

        for (size_t i = first; i < last; ++i)
            speech.push_back ((float) (phrase[i] * gain));

        const auto end = (juce::int64) speech.size();
        speech.resize (speech.size() + (size_t) pause, 0.0f);
        // A phrase laid out from 0 to 60000 at 48 kHz gives speech [2400, 57600) and pause [62400,
        // 153600).
        fixture.speech.push_back ({ begin + trim, end - trim });
        fixture.pauses.push_back ({ end + trim, end + pause - trim });
    }

    fixture.audio.setSize (numChannels, (int) speech.size());

    for (int c = 0; c < numChannels; ++c)
    {
        // Seeds differ per channel so the channels' noise is independent, and are fixed so every
        // call makes the same fixture.
        const auto noise = pinkNoise (speech.size(), 2026u + 7919u * (std::uint32_t) c);
        double sum = 0.0;

        for (const float sample : noise)
            sum += (double) sample * sample;

        // Scaling by the target over the measured RMS sets each channel's noise RMS exactly: -40
        // dBFS gives 0.01 / RMS.
        const double scale = std::pow (10.0, noiseDbfs / 20.0) / std::sqrt (sum / (double) noise.size());
        float* out = fixture.audio.getWritePointer (c);

        for (size_t i = 0; i < speech.size(); ++i)
            out[i] = speech[i] + (float) (noise[i] * scale);
    }

    return fixture;
}

double levelDb (const juce::AudioBuffer<float>& audio, const std::vector<Window>& windows)
{
    juce::int64 count = 0;
    const double sum = sumOfSquares (audio, windows, count);
    // The tiny offset keeps the logarithm finite when the windows are silent, giving -300 dB.
    return 10.0 * std::log10 (sum / (double) count + 1e-30);
}

double gapDb (const juce::AudioBuffer<float>& audio, const Fixture& fixture)
{
    return levelDb (audio, fixture.speech) - levelDb (audio, fixture.pauses);
}

std::array<double, 7> octaveBandsDb (const juce::AudioBuffer<float>& audio, const std::vector<Window>& windows, double sampleRate)
{
    // Frames of 4096 samples with a hop of the same length do not overlap; a window's last partial
    // frame, and any window shorter than 4096, are left out.
    constexpr int order = 12, length = 1 << order, hop = length;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> hann ((size_t) length, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (length / 2 + 1, 0.0);
    std::vector<float> frame (2 * length);

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        for (const auto& window : windows)
        {
            for (auto start = window.begin; start + length <= window.end; start += hop)
            {
                std::fill (frame.begin(), frame.end(), 0.0f);
                std::copy_n (audio.getReadPointer (c, (int) start), length, frame.begin());
                hann.multiplyWithWindowingTable (frame.data(), (size_t) length);
                // With negative frequencies ignored, magnitudes land in frame[0..length/2]; they
                // are squared into power, summed over all channels and frames.
                fft.performFrequencyOnlyForwardTransform (frame.data(), true);

                for (int k = 0; k <= length / 2; ++k)
                    power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
            }
        }
    }

    std::array<double, 7> bands {};

    for (size_t b = 0; b < octaveCentres.size(); ++b)
    {
        double sum = 0.0;

        for (int k = 0; k <= length / 2; ++k)
        {
            const double frequency = k * sampleRate / length;

            // Bin k sits at k·rate/4096; at 48 kHz the 1000 Hz band, 707.1 to 1414.2 Hz, holds
            // bins 61 to 120.
            if (frequency >= octaveCentres[b] / std::sqrt (2.0) && frequency < octaveCentres[b] * std::sqrt (2.0))
                sum += power[(size_t) k];
        }

        bands[b] = 10.0 * std::log10 (sum + 1e-30);
    }

    return bands;
}

} // namespace murlane::test::roomnoise
