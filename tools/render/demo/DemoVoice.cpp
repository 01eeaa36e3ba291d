// murlane-demo-voice: makes the demo input of scripts/main.sh.
//
//   murlane-demo-voice [--speech speech.wav] out.wav
//   murlane-demo-voice --seconds N out.wav
//
// With --speech the recording (any rate, mono or stereo) is taken as the
// voice; without it the glottal voice of tools/voice is synthesised (a pulse
// train through gliding vowel formants, with hissing consonants, grouped into
// words and phrases). Either way the voice is then made
// to sound like a real take: it is resampled to 48 kHz, each phrase gets its
// own level (a speaker who leans in and drifts away from the microphone), and
// a quiet room (pink noise on each channel) and low rumble are laid under it,
// with a second of room alone before and after. The result is a 48 kHz
// stereo 32-bit float WAV. Everything is seeded, so the output is the same on
// every run.
//
// With --seconds the take is instead N seconds of the benchmark's synthetic
// stereo speech (tools/voice/VoiceSignal), for timing runs on long inputs.

#include "JuceAudioFileWriting.h"
#include "tools/voice/GlottalVoice.h"
#include "tools/voice/VoiceSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr const char* programName = "murlane-demo-voice";
constexpr double outputRate = 48000.0;
constexpr float voicePeak = 0.5f;

// Levels of successive phrases relative to the loudest, in decibels.
constexpr float phraseLevelsDb[] = { 0.0f, -16.0f, -5.0f, -24.0f, -2.0f, -11.0f, -20.0f };

// The longest take --seconds makes (an hour).
constexpr int maxSeconds = 3600;

constexpr float roomNoiseRms = 6.3e-5f; // about -84 dB relative to full scale
constexpr float rumbleRms = 8.0e-4f;    // about -62 dB, below 60 Hz

using Signal = std::vector<float>;

int fail (const juce::String& message)
{
    std::fprintf (stderr, "%s: %s\n", programName, message.toRawUTF8());
    return 1;
}

//==============================================================================
bool readSpeech (const juce::File& file, Signal& voice, juce::String& error)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
    {
        error = "cannot read " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), false));

    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + ": not a WAV file";
        return false;
    }

    stream.release();

    const auto numChannels = static_cast<int> (reader->numChannels);
    const auto length = static_cast<int> (juce::jmin (reader->lengthInSamples, (juce::int64) (600.0 * reader->sampleRate)));

    if (numChannels < 1 || length < 1 || ! (reader->sampleRate > 0.0))
    {
        error = file.getFullPathName() + " holds no audio";
        return false;
    }

    juce::AudioBuffer<float> buffer (numChannels, length);
    reader->read (buffer.getArrayOfWritePointers(), numChannels, 0, length);

    // Down to one channel, then to 48 kHz.
    Signal mono (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            sum += buffer.getSample (c, i);

        mono[(size_t) i] = sum / static_cast<float> (numChannels);
    }

    const double ratio = reader->sampleRate / outputRate;
    const auto outLength = static_cast<int> (std::floor (static_cast<double> (length) / ratio));

    // Lagrange interpolation needs a few samples of look-ahead.
    mono.resize (mono.size() + 8, 0.0f);
    voice.assign (static_cast<size_t> (outLength), 0.0f);

    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, mono.data(), voice.data(), outLength);
    return true;
}

//==============================================================================
// Splits the voice at its pauses and gives each phrase its own level; the
// level moves during the pause, so no word is cut.
void applyPhraseLevels (Signal& voice)
{
    const auto frameLength = static_cast<size_t> (0.01 * outputRate);
    const size_t numFrames = voice.size() / frameLength;
    float peak = 0.0f;

    for (auto x : voice)
        peak = std::max (peak, std::abs (x));

    if (peak <= 0.0f || numFrames == 0)
        return;

    // Quiet 10 ms frames, then runs of at least 150 ms of them.
    std::vector<bool> quiet (numFrames);

    for (size_t f = 0; f < numFrames; ++f)
    {
        float sum = 0.0f;

        for (size_t i = 0; i < frameLength; ++i)
            sum += voice[f * frameLength + i] * voice[f * frameLength + i];

        quiet[f] = std::sqrt (sum / (float) frameLength) < peak * 0.003f;
    }

    std::vector<size_t> boundaries; // sample positions where a new phrase level applies
    size_t runStart = 0;
    bool inRun = false;

    for (size_t f = 0; f <= numFrames; ++f)
    {
        const bool q = f < numFrames && quiet[f];

        if (q && ! inRun)
        {
            runStart = f;
            inRun = true;
        }
        else if (! q && inRun)
        {
            inRun = false;

            if (f - runStart >= 15 && runStart > 0 && f < numFrames)
                boundaries.push_back ((runStart + f) / 2 * frameLength);
        }
    }

    // Phrases of a few seconds: drop boundaries that come too soon after the last one.
    std::vector<size_t> kept;

    for (auto b : boundaries)
        if (b - (kept.empty() ? 0 : kept.back()) >= static_cast<size_t> (1.5 * outputRate))
            kept.push_back (b);

    const auto levelAt = [] (size_t phrase) {
        constexpr size_t count = sizeof (phraseLevelsDb) / sizeof (phraseLevelsDb[0]);
        return juce::Decibels::decibelsToGain (phraseLevelsDb[phrase % count]);
    };

    const auto ramp = static_cast<size_t> (0.06 * outputRate);
    size_t phrase = 0;

    for (size_t i = 0; i < voice.size(); ++i)
    {
        while (phrase < kept.size() && i >= kept[phrase] + ramp / 2)
            ++phrase;

        float gain = levelAt (phrase);

        if (phrase < kept.size() && i + ramp / 2 > kept[phrase])
        {
            const float t = static_cast<float> (i + ramp / 2 - kept[phrase]) / static_cast<float> (ramp);
            const float smooth = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t);
            gain += (levelAt (phrase + 1) - gain) * smooth;
        }

        voice[i] *= gain * voicePeak / peak;
    }
}

//==============================================================================
// Pink-ish noise: white noise through three one-pole low-passes in parallel.
class PinkNoise
{
public:
    explicit PinkNoise (juce::int64 seed) : random (seed) {}

    float next()
    {
        const float white = random.nextFloat() * 2.0f - 1.0f;
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        return b0 + b1 + b2 + white * 0.1848f;
    }

private:
    juce::Random random;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
};

void scaleToRms (Signal& signal, float rms)
{
    double sum = 0.0;

    for (auto x : signal)
        sum += (double) x * (double) x;

    const auto current = std::sqrt (sum / (double) juce::jmax ((size_t) 1, signal.size()));

    if (current > 0.0)
        for (auto& x : signal)
            x = static_cast<float> (x * (rms / current));
}

juce::AudioBuffer<float> mixTake (const Signal& voice)
{
    const auto pad = static_cast<size_t> (outputRate);
    const auto length = voice.size() + 2 * pad;
    juce::AudioBuffer<float> take (2, static_cast<int> (length));

    // Room: independent noise on each channel; rumble: the same on both.
    Signal room[2] = { Signal (length), Signal (length) };
    Signal rumble (length);

    for (int c = 0; c < 2; ++c)
    {
        PinkNoise pink (1000 + c);

        for (auto& x : room[c])
            x = pink.next();

        scaleToRms (room[c], roomNoiseRms);
    }

    {
        juce::Random random (77);
        juce::IIRFilter lowPass1, lowPass2;
        lowPass1.setCoefficients (juce::IIRCoefficients::makeLowPass (outputRate, 45.0));
        lowPass2.setCoefficients (juce::IIRCoefficients::makeLowPass (outputRate, 45.0));

        for (auto& x : rumble)
            x = lowPass2.processSingleSampleRaw (lowPass1.processSingleSampleRaw (random.nextFloat() * 2.0f - 1.0f));

        scaleToRms (rumble, rumbleRms);
    }

    for (int c = 0; c < 2; ++c)
    {
        auto* out = take.getWritePointer (c);

        for (size_t i = 0; i < length; ++i)
        {
            const float v = (i >= pad && i < pad + voice.size()) ? voice[i - pad] : 0.0f;
            out[i] = v + room[c][i] + rumble[i];
        }
    }

    return take;
}

bool writeTake (const juce::File& file, const juce::AudioBuffer<float>& take, juce::String& error)
{
    juce::TemporaryFile temporary (file);
    std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream().release());

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    auto writer = murlane::createAudioFileWriter (wav, stream, outputRate, take.getNumChannels(), 32, true);

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

} // namespace

int main (int argc, char** argv)
{
    juce::String speechPath, outputPath, gainText ("0");
    int seconds = 0;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        if (arg == "-h" || arg == "--help")
        {
            std::printf ("Usage: %s [--speech speech.wav] [--gain DB] out.wav\n"
                         "       %s --seconds N out.wav\n"
                         "Writes a 48 kHz stereo demo take: the speech (or a synthetic voice)\n"
                         "at changing levels over room noise, the whole take turned down by\n"
                         "--gain (0 to -60 dB, default 0); with --seconds, N seconds (1 to %d)\n"
                         "of the benchmark's synthetic stereo speech.\n",
                         programName, programName, maxSeconds);
            return 0;
        }

        if (arg == "--speech" && i + 1 < argc)
            speechPath = juce::CharPointer_UTF8 (argv[++i]);
        else if (arg == "--gain" && i + 1 < argc)
            gainText = juce::CharPointer_UTF8 (argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (juce::CharPointer_UTF8 (argv[++i])).getIntValue();
        else if (outputPath.isEmpty() && ! arg.startsWith ("-"))
            outputPath = arg;
        else
            return fail ("unexpected argument '" + arg + "' (see --help)");
    }

    if (outputPath.isEmpty())
        return fail ("no output file given (see --help)");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error;

    if (seconds != 0)
    {
        if (seconds < 1 || seconds > maxSeconds || speechPath.isNotEmpty())
            return fail ("--seconds takes a whole number from 1 to " + juce::String (maxSeconds) + ", without --speech");

        const auto numFrames = seconds * (int) outputRate;
        const auto speech = murlane::voice::VoiceSignal::make ((size_t) numFrames);
        const float* channels[] = { speech.left.data(), speech.right.data() };
        const juce::AudioBuffer<float> take (const_cast<float**> (channels), 2, numFrames);

        if (! writeTake (cwd.getChildFile (outputPath), take, error))
            return fail (error);

        return 0;
    }

    Signal voice;

    if (speechPath.isNotEmpty())
    {
        juce::String error;

        if (! readSpeech (cwd.getChildFile (speechPath), voice, error))
            return fail (error);
    }
    else
    {
        voice = murlane::voice::synthesiseGlottalVoice (outputRate);
    }

    const double gainDb = gainText.getDoubleValue();

    if (! gainText.containsOnly ("-+.0123456789") || gainDb > 0.0 || gainDb < -60.0)
        return fail ("--gain takes a number of dB from -60 to 0");

    applyPhraseLevels (voice);
    auto take = mixTake (voice);
    take.applyGain (juce::Decibels::decibelsToGain ((float) gainDb, -1000.0f));

    if (! writeTake (cwd.getChildFile (outputPath), take, error))
        return fail (error);

    return 0;
}
