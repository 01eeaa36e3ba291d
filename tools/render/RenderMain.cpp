// murlane-render: runs a WAV or FLAC file through MurlaneAudioProcessor, the
// class both plug-ins wrap, and writes the result.
//
// The processor is driven the way a host drives the plug-in: a mono/mono or
// stereo/stereo bus layout to match the file, the sample rate and block size
// announced before prepareToPlay(), the mode parameter set before the first
// block, then processBlock() on consecutive blocks of exactly N frames (the
// last one shorter). A host rendering the plug-in with the same block size
// therefore produces the same samples, bit for bit.
//
// The output is written to a temporary file next to the target and renamed
// into place only when everything succeeded, so a failed run leaves neither a
// partial file nor a damaged older output behind.

#include "plugin/MurlaneAudioProcessor.h"
#include "AudioFileWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{

constexpr const char* programName = "murlane-render";
constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;

// Inputs at least this long get a progress display.
constexpr double progressThresholdSeconds = 300.0;

// Frames read, processed and written per file access (rounded to whole blocks).
constexpr int framesPerChunk = 1 << 16;

enum ExitCode
{
    exitOk = 0,
    exitFailure = 1, // input, output or rendering failed
    exitUsage = 2    // bad command line
};

void printError (const juce::String& message)
{
    std::fprintf (stderr, "%s: %s\n", programName, message.toRawUTF8());
}

juce::String quoted (const juce::String& text)
{
    return "'" + text + "'";
}

void printUsage (std::FILE* stream)
{
    std::fprintf (stream,
                  "Usage: murlane-render [--mode MODE] [--block N] in.wav out.wav\n"
                  "\n"
                  "Runs a mono or stereo WAV or FLAC file through the Murlane voice processor,\n"
                  "block by block, the way a host plays the plug-in.\n"
                  "\n"
                  "  --mode MODE   bypass, Gentle, Medium or Powerful (default Medium), or a\n"
                  "                parameter value from 0 to 1; positions without a name\n"
                  "                (e.g. 0.5) run the chain with neutral settings\n"
                  "  --block N     frames per processing block, 1 to %d (default %d)\n"
                  "  -h, --help    show this help and exit\n"
                  "\n"
                  "The output file's extension selects its format: .wav writes 32-bit float\n"
                  "WAV, .flac writes 24-bit FLAC. Sample rate and channel count are kept.\n"
                  "The output file appears only when the whole input was rendered.\n"
                  "\n"
                  "Exit status: 0 on success, 2 for a bad command line, 1 when reading,\n"
                  "rendering or writing failed.\n",
                  maxBlockSize, defaultBlockSize);
}

//==============================================================================
struct Arguments
{
    juce::String modeText { "Medium" };
    int blockSize = defaultBlockSize;
    juce::String inputPath, outputPath;
    bool showHelp = false;
};

juce::Result parseBlockSize (const juce::String& text, int& blockSize)
{
    const auto fail = [&text] {
        return juce::Result::fail ("bad block size " + quoted (text) + " (expected a whole number from 1 to "
                                   + juce::String (maxBlockSize) + ")");
    };

    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 8)
        return fail();

    const auto value = text.getIntValue();

    if (value < 1 || value > maxBlockSize)
        return fail();

    blockSize = value;
    return juce::Result::ok();
}

juce::Result parseArguments (int argc, char** argv, Arguments& args)
{
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (arg == "-h" || arg == "--help")
        {
            args.showHelp = true;
            return juce::Result::ok();
        }

        // --name value or --name=value
        auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        if (name != arg)
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (name == "--mode" || name == "--block")
        {
            if (i + 1 >= argc)
                return juce::Result::fail ("option " + name + " needs a value");

            value = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        }

        if (name == "--mode")
        {
            args.modeText = value;
        }
        else if (name == "--block")
        {
            const auto result = parseBlockSize (value, args.blockSize);

            if (result.failed())
                return result;
        }
        else
        {
            return juce::Result::fail ("unknown option " + quoted (arg) + " (see --help)");
        }
    }

    if (positional.size() != 2)
        return juce::Result::fail ("expected an input and an output file, got "
                                   + juce::String (positional.size()) + " file argument"
                                   + (positional.size() == 1 ? "" : "s") + " (see --help)");

    args.inputPath = positional[0];
    args.outputPath = positional[1];
    return juce::Result::ok();
}

// A mode name selects the mode's position k / (count - 1) in single
// precision; a number from 0 to 1 is taken as the normalised value itself.
juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value)
{
    const auto names = parameter.getModeNames();
    const auto lastPosition = static_cast<float> (parameter.getCount() - 1);

    for (size_t k = 0; k < names.size(); ++k)
    {
        if (text.equalsIgnoreCase (juce::String (names[k])))
        {
            value = static_cast<float> (k) / lastPosition;
            return juce::Result::ok();
        }
    }

    juce::StringArray nameList;

    for (const auto& name : names)
        nameList.add (juce::String (name));

    const auto help = " (use " + nameList.joinIntoString (", ") + " or a value from 0 to 1)";

    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    const float number = std::strtof (begin, &end);

    const bool looksNumeric = text.isNotEmpty() && end != begin;

    if (! looksNumeric)
        return juce::Result::fail ("unknown mode " + quoted (text) + help);

    if (*end != '\0' || ! std::isfinite (number) || number < 0.0f || number > 1.0f)
        return juce::Result::fail ("bad mode value " + quoted (text) + help);

    value = number == 0.0f ? 0.0f : number; // "-0" is 0
    return juce::Result::ok();
}

//==============================================================================
// Output stream for the temporary file that remembers any failed write,
// seek or flush, including the final flush when the writer lets go of it.
struct StreamHealth
{
    bool failed = false;
    juce::String message;
};

class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, StreamHealth& healthToUse)
        : inner (file, 1 << 16), health (healthToUse)
    {
        check (inner.openedOk());
    }

    ~CheckedFileStream() override
    {
        inner.flush();
        check (! inner.getStatus().failed());
    }

    bool openedOk() const noexcept { return inner.openedOk(); }

    void flush() override
    {
        inner.flush();
        check (! inner.getStatus().failed());
    }
    bool setPosition (juce::int64 pos) override { return check (inner.setPosition (pos)); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t size) override { return check (inner.write (data, size)); }

private:
    bool check (bool ok)
    {
        if (! ok && ! health.failed)
        {
            health.failed = true;
            health.message = inner.getStatus().getErrorMessage();

            if (health.message.isEmpty())
                health.message = "write error";
        }

        return ok;
    }

    juce::FileOutputStream inner;
    StreamHealth& health;
};

//==============================================================================
// The temporary output file. Deleted on destruction unless it was renamed
// into place; also removed when the program is interrupted.
#if ! JUCE_WINDOWS
char pathToRemoveOnSignal[4096] = {};
std::atomic<bool> signalPathArmed { false };

extern "C" void removeTemporaryAndExit (int signalNumber)
{
    if (signalPathArmed.load())
        ::unlink (pathToRemoveOnSignal);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
#endif

class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& targetToUse)
        : target (targetToUse),
          file (target.getParentDirectory()
                    .getNonexistentChildFile ("." + target.getFileName() + ".partial-"
                                                  + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)),
                                              ".tmp", false))
    {
#if ! JUCE_WINDOWS
        const auto path = file.getFullPathName().toStdString();

        if (path.size() < sizeof (pathToRemoveOnSignal))
        {
            std::memcpy (pathToRemoveOnSignal, path.c_str(), path.size() + 1);
            signalPathArmed = true;

            for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
                std::signal (signalNumber, removeTemporaryAndExit);
        }
#endif
    }

    ~TemporaryOutput()
    {
        disarm();

        if (! committed)
            file.deleteFile();
    }

    const juce::File& getFile() const noexcept { return file; }

    juce::Result commit()
    {
#if JUCE_WINDOWS
        const bool moved = file.moveFileTo (target);
        const juce::String reason = "cannot replace the file";
#else
        const bool moved = std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        const juce::String reason = std::strerror (errno);
#endif

        if (! moved)
            return juce::Result::fail ("cannot write output " + quoted (target.getFullPathName()) + ": " + reason);

        committed = true;
        disarm();
        return juce::Result::ok();
    }

private:
    void disarm()
    {
#if ! JUCE_WINDOWS
        signalPathArmed = false;
#endif
    }

    juce::File target, file;
    bool committed = false;
};

//==============================================================================
// Reading and writing. Only WAV and FLAC are accepted; the input's format is
// recognised from its content, the output's from its extension.
struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

juce::Result chooseOutputFormat (const juce::File& output, OutputFormat& chosen)
{
    const auto extension = output.getFileExtension().toLowerCase();

    if (extension == ".wav")
    {
        chosen.format = std::make_unique<juce::WavAudioFormat>();
        chosen.bitsPerSample = 32;
        chosen.floatingPoint = true;
        return juce::Result::ok();
    }

    if (extension == ".flac")
    {
        chosen.format = std::make_unique<juce::FlacAudioFormat>();
        chosen.bitsPerSample = 24;
        chosen.floatingPoint = false;
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot tell the output format from " + quoted (output.getFileName())
                               + " (use a .wav or .flac file name)");
}

juce::Result openInput (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! input.exists())
        return juce::Result::fail ("input file " + quoted (input.getFullPathName()) + " does not exist");

    if (input.isDirectory())
        return juce::Result::fail ("input " + quoted (input.getFullPathName()) + " is a directory");

    auto stream = std::make_unique<juce::FileInputStream> (input);

    if (stream->failedToOpen())
        return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName()) + ": "
                                   + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;

    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&flac) })
    {
        reader.reset (format->createReaderFor (stream.get(), false));

        if (reader != nullptr)
        {
            stream.release(); // now owned by the reader
            return juce::Result::ok();
        }

        stream->setPosition (0);
    }

    return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName())
                               + ": not a WAV or FLAC file, or damaged");
}

//==============================================================================
class Progress
{
public:
    Progress (juce::int64 totalFramesToUse, double sampleRate)
        : totalFrames (totalFramesToUse),
          enabled (sampleRate > 0.0 && static_cast<double> (totalFramesToUse) / sampleRate >= progressThresholdSeconds)
    {
#if JUCE_WINDOWS
        terminal = _isatty (_fileno (stderr)) != 0;
#else
        terminal = ::isatty (::fileno (stderr)) != 0;
#endif
    }

    void update (juce::int64 framesDone)
    {
        if (! enabled)
            return;

        const auto percent = static_cast<int> ((framesDone * 100) / juce::jmax ((juce::int64) 1, totalFrames));

        if (terminal)
        {
            if (percent != lastShown)
                std::fprintf (stderr, "\r%s: rendering %3d%%", programName, percent);
        }
        else if (percent / 25 != lastShown / 25)
        {
            std::fprintf (stderr, "%s: rendered %d%%\n", programName, percent);
        }

        lastShown = percent;
        std::fflush (stderr);
    }

    // Ends the in-place line so that whatever follows starts on a new one.
    void finish()
    {
        if (enabled && terminal && lastShown >= 0)
            std::fputc ('\n', stderr);

        enabled = false;
    }

private:
    juce::int64 totalFrames;
    bool enabled;
    bool terminal = false;
    int lastShown = -1;
};

//==============================================================================
// Integer output: each sample is rounded to the nearest step of the file's
// word size, with full scale at 2^(bits - 1) and clipped to the word's range,
// then handed to the writer as a full-range 32-bit word. With this scale an
// integer file read in and written back out unchanged keeps every sample.
class IntegerConverter
{
public:
    IntegerConverter (int numChannelsToUse, int maxFrames, int bitsPerSampleToUse)
        : numChannels (numChannelsToUse),
          bitsPerSample (juce::jlimit (8, 32, bitsPerSampleToUse)),
          words (static_cast<size_t> (numChannelsToUse), std::vector<int> (static_cast<size_t> (maxFrames)))
    {
    }

    bool write (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& samples, int numFrames)
    {
        const double fullScale = std::ldexp (1.0, bitsPerSample - 1);
        const double lowest = -fullScale, highest = fullScale - 1.0;
        const auto toFullRange = static_cast<juce::int64> (1) << (32 - bitsPerSample);
        const int* channels[3] = {};

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* source = samples.getReadPointer (c);
            auto& destination = words[(size_t) c];

            for (int i = 0; i < numFrames; ++i)
            {
                const double scaled = static_cast<double> (source[i]) * fullScale;
                const double limited = std::isnan (scaled) ? 0.0 : juce::jlimit (lowest, highest, scaled);
                destination[(size_t) i] = static_cast<int> (std::llround (limited) * toFullRange);
            }

            channels[c] = destination.data();
        }

        return writer.write (channels, numFrames);
    }

private:
    int numChannels, bitsPerSample;
    std::vector<std::vector<int>> words;
};

//==============================================================================
juce::Result render (MurlaneAudioProcessor& processor, juce::AudioFormatReader& reader,
                     juce::AudioFormatWriter& writer, int blockSize, const StreamHealth& health,
                     const juce::File& input, const juce::File& output)
{
    const auto numChannels = static_cast<int> (reader.numChannels);
    const auto totalFrames = reader.lengthInSamples;
    const auto sampleRate = reader.sampleRate;

    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor refused a " + channelSet.getDescription() + " layout");

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);

    const int chunkFrames = juce::jmax (1, framesPerChunk / blockSize) * blockSize;
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    juce::MidiBuffer midi;
    Progress progress (totalFrames, sampleRate);

    std::unique_ptr<IntegerConverter> integerOutput;

    if (! writer.isFloatingPoint())
        integerOutput = std::make_unique<IntegerConverter> (numChannels, chunkFrames, writer.getBitsPerSample());

    for (juce::int64 position = 0; position < totalFrames;)
    {
        const auto frames = static_cast<int> (juce::jmin (static_cast<juce::int64> (chunkFrames), totalFrames - position));

        if (! reader.read (chunk.getArrayOfWritePointers(), numChannels, position, frames))
        {
            progress.finish();
            return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName())
                                       + " at frame " + juce::String (position));
        }

        for (int start = 0; start < frames; start += blockSize)
        {
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), numChannels, start,
                                            juce::jmin (blockSize, frames - start));
            processor.processBlock (block, midi);
        }

        const bool written = integerOutput != nullptr ? integerOutput->write (writer, chunk, frames)
                                                      : writer.writeFromAudioSampleBuffer (chunk, 0, frames);

        if (! written || health.failed)
        {
            progress.finish();
            return juce::Result::fail ("cannot write output " + quoted (output.getFullPathName()) + ": "
                                       + (health.failed ? health.message : juce::String ("write error")));
        }

        position += frames;
        progress.update (position);
    }

    progress.finish();
    processor.releaseResources();
    return juce::Result::ok();
}

int run (int argc, char** argv)
{
    Arguments args;

    if (const auto parsed = parseArguments (argc, argv, args); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (args.showHelp)
    {
        printUsage (stdout);
        return exitOk;
    }

    MurlaneAudioProcessor processor;
    auto& parameter = processor.getModeParameter();
    float value = parameter.getDefaultNormalisedValue();

    if (const auto mode = resolveMode (args.modeText, parameter, value); mode.failed())
    {
        printError (mode.getErrorMessage());
        return exitUsage;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (args.inputPath);
    const auto output = cwd.getChildFile (args.outputPath);

    OutputFormat outputFormat;

    if (const auto chosen = chooseOutputFormat (output, outputFormat); chosen.failed())
    {
        printError (chosen.getErrorMessage());
        return exitUsage;
    }

    if (output.isDirectory())
    {
        printError ("cannot write output " + quoted (output.getFullPathName()) + ": it is a directory");
        return exitFailure;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto opened = openInput (input, reader); opened.failed())
    {
        printError (opened.getErrorMessage());
        return exitFailure;
    }

    const auto numChannels = static_cast<int> (reader->numChannels);

    if (numChannels < 1 || numChannels > 2)
    {
        printError ("input " + quoted (input.getFullPathName()) + " has " + juce::String (numChannels)
                    + " channels; only mono and stereo files can be rendered");
        return exitFailure;
    }

    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
    {
        printError ("input " + quoted (input.getFullPathName()) + " has no valid sample rate");
        return exitFailure;
    }

    // The host sets the parameter (e.g. from the project) before playback starts.
    parameter.setValueNotifyingHost (value);

    StreamHealth health;
    TemporaryOutput temporary (output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    {
        auto stream = std::make_unique<CheckedFileStream> (temporary.getFile(), health);

        if (! stream->openedOk())
        {
            printError ("cannot write output " + quoted (output.getFullPathName()) + ": " + health.message);
            return exitFailure;
        }

        std::unique_ptr<juce::OutputStream> baseStream (stream.release());
        writer = murlane::createAudioFileWriter (*outputFormat.format, baseStream, reader->sampleRate,
                                                 numChannels, outputFormat.bitsPerSample,
                                                 outputFormat.floatingPoint);

        if (writer == nullptr)
        {
            printError ("cannot write a " + outputFormat.format->getFormatName() + " with "
                        + juce::String (numChannels) + " channel(s) at " + juce::String (reader->sampleRate) + " Hz");
            return exitFailure;
        }
    }

    const auto rendered = render (processor, *reader, *writer, args.blockSize, health, input, output);

    // Finishing the file (header, last buffered bytes) happens when the writer goes.
    writer.reset();

    if (rendered.failed())
    {
        printError (rendered.getErrorMessage());
        return exitFailure;
    }

    if (health.failed)
    {
        printError ("cannot write output " + quoted (output.getFullPathName()) + ": " + health.message);
        return exitFailure;
    }

    if (const auto committed = temporary.commit(); committed.failed())
    {
        printError (committed.getErrorMessage());
        return exitFailure;
    }

    return exitOk;
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
