/*
 * Chooses a render's output format from the file name's extension and the command-line options,
 * refusing options the format cannot take. It also supplies codec names and default and allowed
 * bit rates for the lossy formats. The extensions table drives both the matching and the list
 * shown in the error message.
 */
#include "OutputFormat.h"
#include "tools/render/common/RenderMessages.h"

#include <array>
#include <string>

namespace murlane::render
{

namespace
{

    struct Extension
    {
        const char* text;
        Container container;
    };

    // The order here is the order of the list in the error message.
    constexpr std::array<Extension, 6> extensions { {
        { ".wav", Container::wav },
        { ".flac", Container::flac },
        { ".mp3", Container::mp3 },
        { ".m4a", Container::m4a },
        { ".opus", Container::opus },
        { ".ogg", Container::ogg },
    } };

    juce::String extensionList()
    {
        juce::StringArray names;

        for (const auto& extension : extensions)
            names.add (extension.text);

        // Joins all but the last with commas, then adds "or": ".wav, .flac, .mp3, .m4a, .opus or
        // .ogg".
        return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
    }

} // namespace

juce::String OutputFormat::codecName() const
{
    switch (container)
    {
        case Container::wav: return "WAV";
        case Container::flac: return "FLAC";
        case Container::mp3: return "MP3";
        case Container::m4a: return "AAC";
        case Container::opus: return "Opus";
        case Container::ogg: return "Vorbis";
    }

    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

int OutputFormat::bitrateFor (int numChannels) const
{
    // An explicit --bitrate wins; otherwise the default for the channel count applies, such as 112
    // for stereo Vorbis.
    return bitrateKbps.value_or (defaultBitrateKbps (container, numChannels));
}

int defaultBitrateKbps (Container container, int numChannels)
{
    // Only exactly one channel counts as mono; two or more channels get the stereo rate.
    const bool mono = numChannels == 1;

    switch (container)
    {
        case Container::opus: return 64; // below about 56 kbps a mono stream gives up the top of the band
        case Container::ogg: return mono ? 64 : 112;
        default: return mono ? 64 : 128;
    }
}

std::pair<int, int> bitrateRangeKbps (Container container)
{
    switch (container)
    {
        case Container::mp3: return { 8, 320 };
        case Container::m4a: return { 16, 320 };
        case Container::opus: return { 6, 510 };
        case Container::ogg: return { 32, 500 };
        // WAV and FLAC have no bit rate; chooseOutputFormat refuses --bitrate for them before it
        // asks for a range.
        default: return { 0, 0 };
    }
}

juce::Result chooseOutputFormat (const FilePath& output, const OutputOptions& options, OutputFormat& format)
{
    const auto extension = output.extension();
    const Extension* found = nullptr;

    // Extensions are compared as whole strings and each entry is distinct, so at most one entry
    // matches.
    for (const auto& candidate : extensions)
        if (extension == candidate.text)
            found = &candidate;

    if (found == nullptr)
        return juce::Result::fail ("cannot tell the output format from " + quoted (shownText (output.fileName()))
                                   + " (use a " + extensionList() + " file name)");

    OutputFormat chosen;
    chosen.container = found->container;
    chosen.id3v24 = options.id3v24;
    const auto name = quoted (shownText (output.fileName()));

    // --bits is refused for lossy formats, and 32-bit float is refused for FLAC.
    if (options.depth.has_value())
    {
        if (chosen.isLossy())
            return juce::Result::fail ("option --bits is for .wav and .flac outputs, not " + name
                                       + " (the bit rate of a lossy format is set with --bitrate)");

        if (chosen.container == Container::flac && *options.depth == SampleDepth::float32)
            return juce::Result::fail ("FLAC holds 16- or 24-bit samples, not 32-bit floating point (" + name + ")");
    }

    // Without --bits, FLAC gets 24-bit and WAV 32-bit float; lossy formats also get float32, which
    // they do not use.
    chosen.depth = options.depth.value_or (chosen.container == Container::flac ? SampleDepth::int24 : SampleDepth::float32);

    if (options.bitrateKbps.has_value())
    {
        if (! chosen.isLossy())
            return juce::Result::fail ("option --bitrate is for .mp3, .m4a, .opus and .ogg outputs, not " + name);

        const auto [lowest, highest] = bitrateRangeKbps (chosen.container);

        // Both bounds are inclusive: MP3 takes 8 and 320 but refuses 321.
        if (*options.bitrateKbps < lowest || *options.bitrateKbps > highest)
            return juce::Result::fail ("a bit rate of " + juce::String (*options.bitrateKbps) + " kbps is outside what "
                                       + chosen.codecName() + " takes (" + juce::String (lowest) + " to "
                                       + juce::String (highest) + " kbps)");

        chosen.bitrateKbps = options.bitrateKbps;
    }

    // format is written only on success, so a failure leaves the caller's value as it was.
    format = chosen;
    return juce::Result::ok();
}

} // namespace murlane::render
