#include "FfmpegMeter.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace murlane::loudness::test
{

namespace
{

    bool writeFloatWav (const std::string& path, const Channels& audio, double rate)
    {
        SF_INFO info {};
        info.samplerate = (int) rate;
        info.channels = (int) audio.size();
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

        if (file == nullptr)
            return false;

        const size_t frames = audio.front().size();
        std::vector<float> interleaved (frames * audio.size());

        for (size_t i = 0; i < frames; ++i)
            for (size_t c = 0; c < audio.size(); ++c)
                interleaved[i * audio.size() + c] = audio[c][i];

        const bool written = sf_writef_float (file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
        return sf_close (file) == 0 && written;
    }

    std::optional<double> summaryValue (const std::string& text, const std::string& label)
    {
        // The summary comes last: the last match is the whole file's.
        const std::regex pattern (label + R"(\s+(-?(?:inf|[0-9]+(?:\.[0-9]+)?)))");
        std::optional<double> value;

        for (auto it = std::sregex_iterator (text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            value = (*it)[1] == "-inf" ? -INFINITY : std::atof ((*it)[1].str().c_str());

        return value;
    }

} // namespace

std::optional<FfmpegReading> measureWithFfmpeg (const Channels& audio, double rate, std::string& error)
{
    char path[] = "/tmp/murlane-loudness-XXXXXX.wav";
    const int descriptor = mkstemps (path, 4);

    if (descriptor < 0)
    {
        error = "cannot make a temporary file";
        return std::nullopt;
    }

    close (descriptor);

    if (! writeFloatWav (path, audio, rate))
    {
        std::remove (path);
        error = "cannot write " + std::string (path);
        return std::nullopt;
    }

    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -i '" + std::string (path)
        + "' -af ebur128=peak=true -f null - 2>&1";
    std::string output;

    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[4096];

        while (const size_t n = std::fread (buffer, 1, sizeof (buffer), pipe))
            output.append (buffer, n);

        const int status = pclose (pipe);
        std::remove (path);

        if (status != 0)
        {
            error = "ffmpeg failed (is Debian's ffmpeg installed?): " + output.substr (0, 400);
            return std::nullopt;
        }
    }
    else
    {
        std::remove (path);
        error = "cannot run ffmpeg";
        return std::nullopt;
    }

    const auto summary = output.substr (std::min (output.size(), output.rfind ("Summary:")));
    const auto integrated = summaryValue (summary, "I:");
    const auto peak = summaryValue (summary, "Peak:");

    if (! integrated.has_value() || ! peak.has_value())
    {
        error = "no summary in ffmpeg's output: " + output.substr (0, 400);
        return std::nullopt;
    }

    return FfmpegReading { *integrated, *peak };
}

} // namespace murlane::loudness::test
