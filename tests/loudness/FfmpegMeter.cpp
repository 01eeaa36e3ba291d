/*
 * Measures loudness by running ffmpeg's ebur128 filter over a file. measureWithFfmpeg writes the
 * signal to a temporary float WAV, hands its path to measureFileWithFfmpeg and then deletes the
 * file. measureFileWithFfmpeg runs ffmpeg through a pipe and collects its printout, and lastValue
 * takes the final loudness figures out of that text. Any failure returns nullopt with the reason
 * in error.
 */
#include "FfmpegMeter.h"

#include "support/FloatWav.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace murlane::loudness::test
{

namespace
{

    /** The last value of a metadata key in ffmpeg's printout (the whole file's). */
    std::optional<double> lastValue (const std::string& text, const std::string& key)
    {
        // Captures the number after key=; for example "lavfi.r128.I=-16.123" gives "-16.123", and
        // "-inf" is matched too.
        const std::regex pattern (key + R"(=(-?(?:inf|[0-9]+(?:\.[0-9]+)?)))");
        std::optional<double> value;

        // Each match overwrites the one before, so the last frame's running value is returned,
        // which covers the whole file; nullopt when the key never appears.
        for (auto it = std::sregex_iterator (text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            value = (*it)[1] == "-inf" ? -INFINITY : std::atof ((*it)[1].str().c_str());

        return value;
    }

} // namespace

std::optional<FfmpegReading> measureFileWithFfmpeg (const std::string& path, std::string& error)
{
    // The frames' metadata carry three decimals (the summary one): the
    // integrated loudness so far and the true peak (linear) so far.
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -i '" + path
        + "' -af ebur128=peak=true:metadata=1,ametadata=print:key=lavfi.r128.I,ametadata=print:key=lavfi.r128.LRA,"
          "ametadata=print:key=lavfi.r128.true_peak -f null - 2>&1";
    std::string output;
    FILE* pipe = popen (command.c_str(), "r");

    if (pipe == nullptr)
    {
        error = "cannot run ffmpeg";
        return std::nullopt;
    }

    char buffer[4096];

    // The 2>&1 in the command sends ffmpeg's log into this pipe as well; reading stops when fread
    // returns 0.
    while (const size_t n = std::fread (buffer, 1, sizeof (buffer), pipe))
        output.append (buffer, n);

    if (pclose (pipe) != 0)
    {
        error = "ffmpeg failed (is Debian's ffmpeg installed?): " + output.substr (0, 400);
        return std::nullopt;
    }

    const auto integrated = lastValue (output, "lavfi\\.r128\\.I");
    const auto range = lastValue (output, "lavfi\\.r128\\.LRA");
    const auto peak = lastValue (output, "lavfi\\.r128\\.true_peak");

    if (! integrated.has_value() || ! peak.has_value() || ! range.has_value())
    {
        error = "no loudness in ffmpeg's output: " + output.substr (0, 400);
        return std::nullopt;
    }

    // The true peak arrives as a linear value: 0.5 becomes about -6.02 dBTP.
    return FfmpegReading { *integrated, 20.0 * std::log10 (*peak), *range };
}

std::optional<FfmpegReading> measureWithFfmpeg (const Channels& audio, double rate, std::string& error)
{
    // The suffix length of 4 keeps ".wav" after the six replaced characters.
    char path[] = "/tmp/murlane-loudness-XXXXXX.wav";
    const int descriptor = mkstemps (path, 4);

    if (descriptor < 0)
    {
        error = "cannot make a temporary file";
        return std::nullopt;
    }

    close (descriptor);

    try
    {
        murlane::test::writeFloatWav (path, audio, rate);
    }
    catch (const std::runtime_error& failure)
    {
        std::remove (path);
        error = failure.what();
        return std::nullopt;
    }

    const auto reading = measureFileWithFfmpeg (path, error);
    // The file is removed whether or not the measurement succeeded.
    std::remove (path);
    return reading;
}

} // namespace murlane::loudness::test
