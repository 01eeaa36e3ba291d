// The goal of --denoise, on the room-noise fixture (support/RoomNoiseFixture.h):
// rendered in every mode with and without the noise reduction, in rooms at
// -50, -60 and -70 dBFS of noise, mono and stereo, at 44.1, 48 and 96 kHz:
//   - at -50 and -60 dBFS, the output's gap is at least the input's in every
//     mode (without it, Medium and Powerful lift the hiss to within a few dB
//     of the voice at -50);
//   - the speech windows' level stays within 1 dB of the same render without
//     it, their octave bands (125 Hz to 8 kHz) within 3 dB;
//   - in a quiet room (-70 dBFS) the speech windows move by less than 0.5 dB.
// And the reason for --denoise=strong: in a noisy room (-40 dBFS) it keeps
// the gap at least the input's in every mode.
//
// The table of gaps is printed (docs/renderer.md has it). Each mode is one
// batch over all the fixture's files, so the renders share the cores.

#include "support/FloatWav.h"
#include "support/RoomNoiseFixture.h"
#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace
{

using namespace murlane::test;
namespace room = murlane::test::roomnoise;
using RoomNoiseGoal = RenderFolderTest;

struct Room
{
    double rate;
    int channels;
    double noiseDbfs;

    juce::String name() const
    {
        return "room" + juce::String (-noiseDbfs, 0) + "-" + juce::String (rate, 0) + "-" + (channels == 1 ? "mono" : "stereo") + ".wav";
    }
};

const char* const modes[] = { "Gentle", "Medium", "Powerful" };

std::vector<std::vector<float>> toVectors (const juce::AudioBuffer<float>& audio)
{
    std::vector<std::vector<float>> channels;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        channels.emplace_back (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples());

    return channels;
}

TEST_F (RoomNoiseGoal, PausesStayQuietAndTheVoiceAsItWas)
{
    const auto phrases = room::speakPhrases();

    // Every rate and both channel counts (the fixture's own, 48 kHz stereo,
    // and two others); all three rooms in each. The noisy room of
    // --denoise=strong at the fixture's own rate and layout.
    std::vector<Room> rooms;
    std::map<double, room::Phrases> phrasesAt;

    for (const auto& [rate, channels] : { std::pair { 48000.0, 2 }, { 44100.0, 2 }, { 96000.0, 1 } })
    {
        phrasesAt.emplace (rate, room::resample (phrases, rate));

        for (const double noise : { -50.0, -60.0, -70.0 })
            rooms.push_back ({ rate, channels, noise });
    }

    const Room noisyRoom { 48000.0, 2, -40.0 };
    rooms.push_back (noisyRoom);

    std::map<juce::String, room::Fixture> fixtures;
    juce::StringArray inputs;

    for (const auto& r : rooms)
    {
        auto fixture = room::makeFixture (phrasesAt.at (r.rate), r.channels, r.noiseDbfs);
        writeFloatWav (path (r.name()).toStdString(), toVectors (fixture.audio), r.rate);
        fixtures.emplace (r.name(), std::move (fixture));
        inputs.add (path (r.name()));
    }

    const auto render = [&] (const juce::String& folder, const char* mode, const char* denoise, const juce::StringArray& files) {
        juce::StringArray arguments { "-q", "--mode", mode, "--out-dir", path (folder) };

        if (*denoise != 0)
            arguments.add (denoise);

        arguments.addArray (files);
        const auto result = runRenderer (arguments, 300.0);
        ASSERT_EQ (result.exitCode, 0) << result.err;
    };

    const auto output = [&] (const juce::String& folder, const Room& r) {
        auto audio = readWithSndfile (file (folder).getChildFile (r.name()));
        EXPECT_TRUE (audio.has_value());
        return audio.value_or (juce::AudioBuffer<float> {});
    };

    std::printf ("| Room noise (RMS) | Rate, channels | Input gap | Gentle | Medium | Powerful |\n|---|---|---|---|---|---|\n");

    for (const auto* mode : modes)
    {
        render (juce::String ("plain-") + mode, mode, "", inputs);
        render (juce::String ("denoise-") + mode, mode, "--denoise", inputs);
    }

    for (const auto* mode : modes)
        render (juce::String ("strong-") + mode, mode, "--denoise=strong", { path (noisyRoom.name()) });

    double largestSpeechChange = 0.0, largestQuietChange = 0.0, largestBandChange = 0.0;

    for (const auto& r : rooms)
    {
        SCOPED_TRACE (r.name());
        const auto& fixture = fixtures.at (r.name());
        const double inputGap = room::gapDb (fixture.audio, fixture);
        juce::String row = "| " + juce::String (r.noiseDbfs, 0) + " dBFS | " + juce::String (r.rate / 1000.0, 1) + " kHz "
            + (r.channels == 1 ? "mono" : "stereo") + " | " + juce::String (inputGap, 1) + " dB |";

        for (const auto* mode : modes)
        {
            SCOPED_TRACE (mode);
            const auto plain = output (juce::String ("plain-") + mode, r);
            const bool noisy = r.noiseDbfs == noisyRoom.noiseDbfs;
            const auto normal = output (juce::String ("denoise-") + mode, r);
            const auto reduced = noisy ? output (juce::String ("strong-") + mode, r) : normal;
            const double plainGap = room::gapDb (plain, fixture), reducedGap = room::gapDb (reduced, fixture);
            const double speechChange = room::levelDb (reduced, fixture.speech) - room::levelDb (plain, fixture.speech);
            row << " " << juce::String (plainGap, 1) << " -> " << juce::String (room::gapDb (normal, fixture), 1)
                << (noisy ? ", strong " + juce::String (reducedGap, 1) : juce::String()) << " |";

            if (r.noiseDbfs <= -50.0 && r.noiseDbfs >= -60.0)
                EXPECT_GE (reducedGap, inputGap);

            if (noisy)
                EXPECT_GE (reducedGap, inputGap) << "--denoise=strong";

            EXPECT_LT (std::abs (speechChange), r.noiseDbfs <= -70.0 ? 0.5 : 1.0);
            (r.noiseDbfs <= -70.0 ? largestQuietChange : largestSpeechChange) = std::max (r.noiseDbfs <= -70.0 ? largestQuietChange : largestSpeechChange, std::abs (speechChange));

            const auto plainBands = room::octaveBandsDb (plain, fixture.speech, r.rate);
            const auto reducedBands = room::octaveBandsDb (reduced, fixture.speech, r.rate);

            for (size_t b = 0; b < plainBands.size(); ++b)
            {
                EXPECT_LT (std::abs (reducedBands[b] - plainBands[b]), 3.0) << room::octaveCentres[b] << " Hz";
                largestBandChange = std::max (largestBandChange, std::abs (reducedBands[b] - plainBands[b]));
            }
        }

        std::printf ("%s\n", row.toRawUTF8());
    }

    std::printf ("The speech windows moved by at most %.2f dB (%.2f dB at -70 dBFS), an octave band by at most %.2f dB.\n",
                 largestSpeechChange, largestQuietChange, largestBandChange);
}

} // namespace
