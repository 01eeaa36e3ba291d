#pragma once

// The peak of a signal between its samples, frame by frame: for each interval
// between two samples, the largest absolute value that an oversampling
// true-peak meter can find in it, over all channels.
//
// Two interpolations, and the larger of their readings:
//   meter  the one the measuring library uses for its true peak (a sinc cut
//          at the input's Nyquist frequency, 49 taps at 4x the rate, 2x from
//          96 kHz, none from 192 kHz; Hann window), so that what the library
//          will report is seen exactly, ripple included;
//   fine   twice as dense (8x, 4x from 96 kHz, 2x from 192 kHz) through a
//          Kaiser-windowed sinc (16 taps per input frame, beta 6) that stays
//          flat higher up: the peaks between the library's points and above
//          its filter's roll-off, which a meter closer to the ideal finds.
//          Measured against a near-ideal reference in docs/loudness.md.
// Frames go in chunks of at most maxFrames; memory is fixed when it is made.

#include <cstddef>
#include <utility>
#include <vector>

namespace murlane::loudness
{

class TruePeakDetector
{
public:
    TruePeakDetector (int numChannels, double sampleRate, int maxFrames);

    /** Frames between a frame going in and the peak of its interval coming
        out (the interpolation looks this far ahead). */
    int delayFrames() const noexcept { return delay; }

    /** delayFrames() of a detector at a rate. */
    static int delayFramesFor (double sampleRate);

    /** Where the next chunk's samples of a channel go before detect(). */
    float* inputFor (int channel) noexcept { return inputs[(std::size_t) channel].data() + history; }

    /** The peaks of the numFrames intervals starting delayFrames() before
        each of the numFrames samples just put in (from the sample to just
        before the next one). Valid until the next call. */
    const float* detect (int numFrames);

private:
    struct Phase
    {
        std::vector<std::pair<int, float>> taps; // (frames back from the newest, coefficient)
    };

    static constexpr int group = 16;

    void addFilter (const std::vector<double>& coefficients, int factor, int filterDelayFrames);

    const int delay;
    int history = 0;
    std::vector<Phase> phases;
    std::vector<std::vector<float>> inputs; // per channel: history, the chunk, padding
    std::vector<float> peaks;
};

} // namespace murlane::loudness
