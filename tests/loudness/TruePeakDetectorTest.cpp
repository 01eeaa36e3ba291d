// The true peak against the tests' own 16x reconstruction (a long windowed
// sinc in double precision, TruePeakReference.h) on content up to the Nyquist
// frequency; the same figure on every processor and whatever the blocks; the
// entry point for a whole buffer.

#include "LoudnessSignals.h"
#include "TruePeakReference.h"
#include "tools/render/loudness/LoudnessFigures.h"
#include "tools/render/loudness/TruePeakDetector.h"
#include "tools/render/loudness/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    double detectorDb (const Channels& audio)
    {
        return truePeakDbtp (pointers (audio).data(), (int) audio.size(), (std::int64_t) audio.front().size());
    }

    /** A sine at frequency (a fraction of the rate), faded in and out over
        the burst: its peaks fall between the samples at every phase. */
    Channels burst (double rate, double fraction, double phase)
    {
        auto audio = sine (1, rate, 0.05, fraction * rate, -6.0, phase);
        const auto frames = audio[0].size();

        for (size_t i = 0; i < frames; ++i)
            audio[0][i] *= (float) std::pow (std::sin (M_PI * (double) i / (double) frames), 2.0);

        return audio;
    }

    /** Noise with its energy near the Nyquist frequency: white noise with
        every other sample turned over, low-passed by a short sinc. */
    Channels nearNyquist (double rate)
    {
        auto audio = bandLimitedNoise (1, rate, 0.1, 0.4f, 0.1 * rate);

        for (size_t i = 1; i < audio[0].size(); i += 2)
            audio[0][i] = -audio[0][i];

        return audio;
    }

    TEST (TruePeakDetector, FollowsTheBandLimitedSignalUpToTheNyquistFrequency)
    {
        // Within 0.05 dB on what a voice, noise and the chain's treble make;
        // pure tones at the edge of the band (where the first filter is no
        // longer flat, 0.45 to 0.492 of the rate) within 0.1 dB.
        struct Case
        {
            std::string what;
            std::function<Channels()> make;
            double tolerance = 0.05;
        };

        std::vector<Case> cases;

        for (const double fraction : { 0.05, 0.3, 0.45, 0.48, 0.49 })
            for (const double phase : { 0.0, 0.7, M_PI / 4.0 })
                cases.push_back ({ "a burst at " + std::to_string (fraction) + " of the rate, phase " + std::to_string (phase),
                                   [=] { return burst (48000.0, fraction, phase); }, fraction >= 0.45 ? 0.1 : 0.05 });

        cases.push_back ({ "a quarter-rate sine at 45 degrees", [] { return sine (2, 44100.0, 0.05, 44100.0 / 4.0, -6.0, M_PI / 4.0); } });
        cases.push_back ({ "noise near the Nyquist frequency", [] { return nearNyquist (48000.0); } });
        cases.push_back ({ "full-band white noise", [] { return noise (2, 8000.0, 0.5, 0.5f); } });
        cases.push_back ({ "alternating pairs", [] {
                              Channels audio (1, std::vector<float> (2000, 0.0f));
                              for (size_t i = 200; i < 400; ++i)
                                  audio[0][i] = (i / 2) % 2 ? 0.5f : -0.5f;
                              return audio;
                          } });
        cases.push_back ({ "full-scale clicks on the first and last samples", [] {
                              Channels audio (2, std::vector<float> (300, 0.0f));
                              audio[0].front() = audio[1].back() = 1.0f;
                              audio[0][1] = -1.0f;
                              return audio;
                          } });

        for (const double rate : { 8000.0, 11025.0, 16000.0, 48000.0, 192000.0 })
            for (const auto bed : { NoiseBed::none, NoiseBed::white, NoiseBed::pink })
                cases.push_back ({ "sibilant speech at " + std::to_string ((int) rate) + " Hz, bed " + std::to_string ((int) bed),
                                   [=] { return sibilantSpeech (rate >= 96000.0 ? 1 : 2, rate, rate >= 96000.0 ? 0.3 : 0.6, -1.0, bed, -12.0); } });

        for (const auto& c : cases)
        {
            const auto audio = c.make();
            EXPECT_NEAR (detectorDb (audio), referenceTruePeakDb (audio), c.tolerance) << c.what;
        }
    }

    TEST (TruePeakDetector, GivesTheSameFigureOnEveryProcessorAndWhateverTheBlocks)
    {
        const auto audio = sibilantSpeech (2, 16000.0, 1.0, 0.0, NoiseBed::white, -20.0);
        const auto frames = (int) audio[0].size();
        const double whole = detectorDb (audio);

        // The SSE2 path where AVX2 would run (the same sums in the same order).
        TruePeakDetector::allowAvx2 (false);
        const double portable = detectorDb (audio);
        TruePeakDetector::allowAvx2 (true);
        EXPECT_EQ (portable, whole) << TruePeakDetector::codePath();

        std::vector<float> interleaved;

        for (int i = 0; i < frames; ++i)
            for (const auto& channel : audio)
                interleaved.push_back (channel[(size_t) i]);

        EXPECT_EQ (truePeakDbtpOfInterleaved (interleaved.data(), 2, frames), whole);

        for (const int block : { 1, 127, 128, 129, 5000 })
        {
            TruePeakMeter meter (2);

            for (int start = 0; start < frames; start += block)
            {
                const float* channels[] = { audio[0].data() + start, audio[1].data() + start };
                meter.addPlanar (channels, std::min (block, frames - start));

                if (start == 0)
                    meter.truePeakDbtp(); // asked on the way: changes nothing after
            }

            EXPECT_EQ (meter.truePeakDbtp(), whole) << block;
        }
    }

    TEST (TruePeakDetector, SilenceAndNothingHaveNoPeak)
    {
        const Channels silence (2, std::vector<float> (1000, 0.0f));
        EXPECT_EQ (detectorDb (silence), minusInfinity);
        EXPECT_EQ (TruePeakMeter (1).truePeakDbtp(), minusInfinity);

        // One sample: its peak is itself (the reconstruction rings below it).
        const Channels one (1, std::vector<float> (1, 0.5f));
        EXPECT_NEAR (detectorDb (one), 20.0 * std::log10 (0.5), 1.0e-6);
    }

} // namespace
} // namespace murlane::loudness
