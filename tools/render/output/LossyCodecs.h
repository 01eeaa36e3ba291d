#pragma once

// What each lossy output format is written and read back with: the
// libavcodec encoder (LAME, FFmpeg's AAC, libopus, libvorbis), the
// libavformat muxer and the demuxer that reads it, the rates the encoder
// takes, and what the summary line says of it.

#include "OutputFormat.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

const char* encoderNameFor (Container container);
const char* muxerNameFor (Container container);

/** The demuxer that reads what the muxer writes ("mp3", "mov", "ogg"). */
const char* demuxerNameFor (Container container);

/** The rate the encoder takes for a render's rate: the same where it takes
    it, else the nearest above, else the highest. */
int encodedRateFor (Container container, double sampleRate);

/** What the summary line says of the encoding: "MP3 128 kbps", and the rate
    where the encoder takes another ("48000 Hz (libsoxr, very high
    quality)"; empty otherwise). */
void describeEncoding (const OutputFormat& format, int numChannels, double sampleRate, juce::String& encoding,
                       juce::String& convertedRate);

} // namespace murlane::render
