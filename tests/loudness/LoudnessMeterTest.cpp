// The meter against the calibration signals of EBU Tech 3341 and against
// ffmpeg's meter; what it reports for silence and short files; the same
// figures whatever the blocks it is fed in.

#include "FfmpegMeter.h"
#include "LoudnessSignals.h"
#include "tools/render/loudness/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    LoudnessFigures measure (const Channels& audio, double rate, bool truePeak = true, int blockFrames = 4096)
    {
        LoudnessMeter meter ((int) audio.size(), rate, truePeak);
        const int frames = (int) audio.front().size();

        for (int start = 0; start < frames; start += blockFrames)
        {
            std::vector<const float*> block;

            for (const auto& channel : audio)
                block.push_back (channel.data() + start);

            meter.addPlanar (block.data(), std::min (blockFrames, frames - start));
        }

        return meter.figures();
    }

    Channels concatenate (const std::vector<Channels>& parts)
    {
        Channels whole (parts.front().size());

        for (const auto& part : parts)
            for (size_t c = 0; c < whole.size(); ++c)
                whole[c].insert (whole[c].end(), part[c].begin(), part[c].end());

        return whole;
    }

    TEST (LoudnessMeter, ReadsTheCalibrationSignalsOfTech3341)
    {
        // Case 1: a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS (+/-0.1).
        const auto tone = measure (sine (2, 48000.0, 20.0, 1000.0, -23.0), 48000.0);
        EXPECT_NEAR (tone.integratedLufs, -23.0, 0.05);
        EXPECT_NEAR (tone.loudnessRangeLu, 0.0, 0.1);
        EXPECT_NEAR (tone.samplePeakDbfs, -23.0, 0.01);
        EXPECT_NEAR (tone.truePeakDbtp, -23.0, 0.05);
        EXPECT_NEAR (tone.rmsDbfs, -26.01, 0.01); // the renderer's RMS: a sine is 3 dB below its peak

        // Case 4: -36, -23, -36 dBFS for 10, 60, 10 s: the relative gate drops
        // the quiet parts, so it reads -23.0 as well.
        const auto gated = measure (concatenate ({ sine (2, 48000.0, 10.0, 1000.0, -36.0), sine (2, 48000.0, 60.0, 1000.0, -23.0),
                                                   sine (2, 48000.0, 10.0, 1000.0, -36.0) }),
                                    48000.0, false);
        EXPECT_NEAR (gated.integratedLufs, -23.0, 0.05);

        // A mono file is one channel: 3 dB below the same sine in both channels.
        EXPECT_NEAR (measure (sine (1, 44100.0, 5.0, 1000.0, -23.0), 44100.0).integratedLufs, -26.0, 0.05);

        // 11025 Hz, where the library's 100 ms window is a frame shorter
        // than its 100 ms step: the gating blocks are taken whole there.
        EXPECT_NEAR (measure (sine (2, 11025.0, 5.0, 1000.0, -23.0), 11025.0).integratedLufs, -23.0, 0.1);
    }

    TEST (LoudnessMeter, AQuarterRateSineAt45DegreesReadsItsTruePeak)
    {
        // Its samples fall at +/-0.7071 of its amplitude: the sample peak is
        // 3.01 dB below the true peak, which the 4x meter finds.
        for (const double rate : { 44100.0, 48000.0 })
        {
            const auto figures = measure (sine (2, rate, 3.0, rate / 4.0, -6.0, M_PI / 4.0), rate);
            EXPECT_NEAR (figures.samplePeakDbfs, -9.01, 0.01) << rate;
            EXPECT_NEAR (figures.truePeakDbtp, -6.0, 0.15) << rate; // the interpolation filter's ripple at a quarter of the rate
        }
    }

    TEST (LoudnessMeter, AgreesWithFfmpegsMeterOnAVoiceLikeSignal)
    {
        for (const int channels : { 1, 2 })
        {
            const auto audio = voiceLike (channels, 48000.0, 8.0, -12.0);
            std::string error;
            const auto reference = measureWithFfmpeg (audio, 48000.0, error);
            ASSERT_TRUE (reference.has_value()) << error;

            const auto figures = measure (audio, 48000.0);
            EXPECT_NEAR (figures.integratedLufs, reference->integratedLufs, 0.1) << channels;
            EXPECT_NEAR (figures.truePeakDbtp, reference->truePeakDbtp, 0.2) << channels;
        }
    }

    TEST (LoudnessMeter, SilenceAndShortFilesHaveNoLoudness)
    {
        const auto silence = measure (Channels (2, std::vector<float> (96000, 0.0f)), 48000.0);
        EXPECT_EQ (silence.integratedLufs, minusInfinity);
        EXPECT_EQ (silence.samplePeakDbfs, minusInfinity);
        EXPECT_EQ (silence.truePeakDbtp, minusInfinity);
        EXPECT_EQ (silence.rmsDbfs, minusInfinity);
        EXPECT_EQ (silence.loudnessRangeLu, 0.0);

        // Under 400 ms there is no gating block; below -70 LUFS none passes.
        EXPECT_EQ (measure (sine (2, 48000.0, 0.39, 1000.0, -10.0), 48000.0).integratedLufs, minusInfinity);
        EXPECT_EQ (measure (sine (2, 48000.0, 2.0, 1000.0, -75.0), 48000.0).integratedLufs, minusInfinity);

        // Nothing fed at all, and the true peak when it is not asked for.
        const auto nothing = LoudnessMeter (2, 48000.0, false).figures();
        EXPECT_EQ (nothing.frames, 0);
        EXPECT_EQ (nothing.integratedLufs, minusInfinity);
        EXPECT_TRUE (std::isnan (nothing.truePeakDbtp));
    }

    TEST (LoudnessMeter, GivesTheSameFiguresWhateverTheBlocks)
    {
        const auto audio = voiceLike (2, 44100.0, 4.0, -20.0);
        const auto whole = measure (audio, 44100.0);

        for (const int block : { 1, 7, 4410, 100000 })
        {
            const auto figures = measure (audio, 44100.0, true, block);
            EXPECT_EQ (figures.integratedLufs, whole.integratedLufs) << block;
            EXPECT_EQ (figures.loudnessRangeLu, whole.loudnessRangeLu) << block;
            EXPECT_EQ (figures.truePeakDbtp, whole.truePeakDbtp) << block;
            EXPECT_EQ (figures.samplePeakDbfs, whole.samplePeakDbfs) << block;
            EXPECT_NEAR (figures.rmsDbfs, whole.rmsDbfs, 1.0e-9) << block;
        }

        // Interleaved frames, in uneven blocks.
        std::vector<float> interleaved;

        for (size_t i = 0; i < audio[0].size(); ++i)
            interleaved.insert (interleaved.end(), { audio[0][i], audio[1][i] });

        LoudnessMeter meter (2, 44100.0, true);
        const int frames = (int) audio[0].size();

        for (int start = 0, block = 1; start < frames; start += block, block = block * 3 + 1)
            meter.addInterleaved (interleaved.data() + 2 * start, std::min (block, frames - start));

        const auto figures = meter.figures();
        EXPECT_EQ (figures.integratedLufs, whole.integratedLufs);
        EXPECT_EQ (figures.truePeakDbtp, whole.truePeakDbtp);
        EXPECT_EQ (figures.frames, whole.frames);

        // Without the loudness range: the same integrated loudness.
        LoudnessMeter integratedOnly (2, 44100.0, false, false);
        integratedOnly.addInterleaved (interleaved.data(), frames);
        EXPECT_EQ (integratedOnly.figures().integratedLufs, whole.integratedLufs);
        EXPECT_TRUE (std::isnan (integratedOnly.figures().loudnessRangeLu));
    }

    TEST (LoudnessMeter, TheLoudnessOfSeveralFilesIsThatOfTheirBlocksTogether)
    {
        // 10 s at -20 LUFS and 30 s at -30 LUFS (stereo sines 3 dB below): the
        // quiet blocks are within 10 LU of the mean, so all count.
        LoudnessMeter loud (2, 48000.0, false), quiet (2, 48000.0, false);
        const auto a = sine (2, 48000.0, 10.0, 1000.0, -20.0);
        const auto b = sine (2, 48000.0, 30.0, 1000.0, -30.0);
        loud.addPlanar (pointers (a).data(), (int) a[0].size());
        quiet.addPlanar (pointers (b).data(), (int) b[0].size());

        GatingHistogram album = loud.gatingBlocks();
        album.merge (quiet.gatingBlocks());

        const double loudEnergy = lufsToEnergy (loud.figures().integratedLufs);
        const double quietEnergy = lufsToEnergy (quiet.figures().integratedLufs);
        EXPECT_NEAR (album.integratedLufs(), energyToLufs ((97.0 * loudEnergy + 297.0 * quietEnergy) / 394.0), 0.01);
        EXPECT_EQ (album.numBlocks(), 97u + 297u);
    }

    TEST (LoudnessMeter, RefusesWhatTheLibraryCannotMeasure)
    {
        EXPECT_THROW (LoudnessMeter (0, 48000.0, false), std::invalid_argument);
        EXPECT_THROW (LoudnessMeter (65, 48000.0, false), std::invalid_argument);
        EXPECT_THROW (LoudnessMeter (2, 8.0, false), std::invalid_argument);
        EXPECT_THROW (LoudnessMeter (2, 1000.0, false), std::invalid_argument); // the weighting filter would explode
        EXPECT_THROW (LoudnessMeter (2, 44100.5, false), std::invalid_argument);
    }

} // namespace
} // namespace murlane::loudness
