/*
 * Maps each lossy container to the libavcodec encoder, libavformat muxer and demuxer named for it,
 * and picks the sample rate that encoder accepts. encodedRateFor asks libavcodec for the encoder's
 * list of supported rates, and describeEncoding builds the summary text from that rate and from
 * the format's bit rate.
 */
#include "LossyCodecs.h"
#include "RateConverter.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>

namespace murlane::render
{

const char* encoderNameFor (Container container)
{
    switch (container)
    {
        case Container::mp3: return "libmp3lame";
        case Container::m4a: return "aac";
        case Container::opus: return "libopus";
        // Vorbis is the fallback for any container not named above.
        default: return "libvorbis";
    }
}

const char* muxerNameFor (Container container)
{
    switch (container)
    {
        case Container::mp3: return "mp3";
        case Container::m4a: return "ipod";
        case Container::opus: return "opus";
        default: return "ogg";
    }
}

const char* demuxerNameFor (Container container)
{
    return container == Container::mp3 ? "mp3" : container == Container::m4a ? "mov"
                                                                             : "ogg";
}

int encodedRateFor (Container container, double sampleRate)
{
    const auto* codec = avcodec_find_encoder_by_name (encoderNameFor (container));
    // The rate is truncated to whole hertz, and it is returned unchanged when the encoder cannot
    // be found or lists no rates.
    const int rate = (int) sampleRate;

    if (codec == nullptr || codec->supported_samplerates == nullptr)
        return rate;

    // Example: with a list of 8000, 16000 and 48000 and a rate of 44100, above ends at 48000; at
    // 96000 nothing is above, so the highest, 48000, is returned.
    int above = INT_MAX, highest = 0;

    for (const int* candidate = codec->supported_samplerates; *candidate != 0; ++candidate)
    {
        if (*candidate == rate)
            return rate;

        if (*candidate > rate)
            above = std::min (above, *candidate);

        highest = std::max (highest, *candidate);
    }

    return above != INT_MAX ? above : highest;
}

void describeEncoding (const OutputFormat& format, int numChannels, double sampleRate, juce::String& encoding,
                       juce::String& convertedRate)
{
    const int rate = encodedRateFor (format.container, sampleRate);
    encoding = format.codecName() + " " + juce::String (format.bitrateFor (numChannels)) + " kbps";
    // Filled only when encodedRateFor picks another rate, so an empty string means no conversion.
    convertedRate = rate != (int) sampleRate ? juce::String (rate) + " Hz (" + RateConverter::description() + ")" : juce::String();
}

} // namespace murlane::render
