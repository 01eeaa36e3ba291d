#pragma once

// The output's format: its file name's extension selects the container and
// codec (.wav, .flac: lossless, through libsndfile; .mp3, .m4a, .opus, .ogg:
// lossy, through libavcodec and libavformat), the options the rest (--bits
// for WAV and FLAC, --bitrate for the lossy ones).

#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace murlane::render
{

enum class Container
{
    wav,
    flac,
    mp3,  // MPEG-1/2 layer III (LAME), ID3v2 tags
    m4a,  // AAC-LC in MP4
    opus, // Opus in Ogg
    ogg   // Vorbis in Ogg
};

/** Samples in a lossless output: 16-bit (with TPDF dither), 24-bit (rounded) or 32-bit float. */
enum class SampleDepth
{
    int16,
    int24,
    float32
};

/** What the command line says about the output's format. */
struct OutputOptions
{
    std::optional<SampleDepth> depth; // --bits
    std::optional<int> bitrateKbps;   // --bitrate
    bool mono = false;                // --mono: a stereo input is mixed down before the chain
    bool id3v24 = false;              // --id3v2.4: ID3v2.4 in place of ID3v2.3 (MP3)
};

struct OutputFormat
{
    Container container = Container::wav;
    SampleDepth depth = SampleDepth::float32; // WAV and FLAC
    std::optional<int> bitrateKbps;           // lossy; none: the default for the channel count
    bool id3v24 = false;

    bool isLossy() const noexcept { return container != Container::wav && container != Container::flac; }

    /** "WAV", "FLAC", "MP3", "AAC", "Opus", "Vorbis". */
    juce::String codecName() const;

    /** The bit rate the encoder is given, in kbps (lossy formats). */
    int bitrateFor (int numChannels) const;
};

/** The defaults for spoken word, in kbps, by channel count: MP3 and AAC 128
    stereo and 64 mono, Opus 64 for both, Vorbis 112 and 64. */
int defaultBitrateKbps (Container container, int numChannels);

/** The lowest and highest bit rate (kbps) the encoder of a lossy format takes. */
std::pair<int, int> bitrateRangeKbps (Container container);

/** Chooses the format from the output's extension and the options; fails,
    saying why, for an extension that cannot be written (the message lists
    those that can) or an option the format does not take. */
juce::Result chooseOutputFormat (const FilePath& output, const OutputOptions& options, OutputFormat& format);

} // namespace murlane::render
