/*
 * Wraps a libsoxr resampler for planar float audio with a fixed channel count and rate pair.
 * process converts a chunk at a time, and finish drains what the filter still holds. Both append
 * to one vector per channel through run, which repeats soxr_process until all input is taken and a
 * pass leaves output room unused.
 */
#include "RateConverter.h"

#include <cmath>

namespace murlane::render
{

juce::Result RateConverter::create (int numChannels, double inputRate, double outputRate, std::unique_ptr<RateConverter>& result)
{
    // The ratio is output rate over input rate and is used only to size the output room. For
    // example, 48000 Hz to 44100 Hz gives 0.91875.
    std::unique_ptr<RateConverter> made (new RateConverter (numChannels, outputRate / inputRate));
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    made->converter = soxr_create (inputRate, outputRate, (unsigned) numChannels, &error, &io, &quality, nullptr);

    // On failure result is left untouched, and the message gives both rates rounded to whole
    // hertz.
    if (made->converter == nullptr || error != nullptr)
        return juce::Result::fail ("cannot convert " + juce::String (inputRate, 0) + " Hz to " + juce::String (outputRate, 0)
                                   + " Hz: " + juce::String (soxr_strerror (error)));

    result = std::move (made);
    return juce::Result::ok();
}

RateConverter::~RateConverter()
{
    soxr_delete (converter);
}

juce::Result RateConverter::run (const float* const* input, size_t numFrames, std::vector<std::vector<float>>& output)
{
    // Room is the expected output plus 1024 spare frames. For example, 1000 input frames at ratio
    // 0.91875 give ceil(918.75) = 919, plus 1024, which is 1943 frames.
    const size_t room = (size_t) std::ceil ((double) numFrames * ratio) + 1024;
    std::vector<const float*> from ((size_t) channels);
    std::vector<float*> to ((size_t) channels);
    size_t consumed = 0;

    for (;;)
    {
        const auto start = output[0].size();

        for (int c = 0; c < channels; ++c)
        {
            output[(size_t) c].resize (start + room);
            to[(size_t) c] = output[(size_t) c].data() + start;

            if (input != nullptr)
                from[(size_t) c] = input[c] + consumed;
        }

        size_t used = 0, made = 0;
        const auto error = soxr_process (converter, input != nullptr ? from.data() : nullptr, numFrames - consumed, &used,
                                         to.data(), room, &made);

        // Each channel is cut back to the frames actually made, so the next pass appends right
        // after real samples.
        for (auto& channel : output)
            channel.resize (start + made);

        if (error != nullptr)
            return juce::Result::fail ("the sample-rate conversion failed: " + juce::String (error));

        consumed += used;

        // Done when all input went in and the output had room to spare.
        if (consumed >= numFrames && made < room)
            return juce::Result::ok();
    }
}

juce::Result RateConverter::process (const float* const* input, int numFrames, std::vector<std::vector<float>>& output)
{
    return run (input, (size_t) numFrames, output);
}

juce::Result RateConverter::finish (std::vector<std::vector<float>>& output)
{
    // A null input asks libsoxr to flush. numFrames is 0, so the loop ends on the first pass that
    // leaves room to spare.
    return run (nullptr, 0, output);
}

} // namespace murlane::render
