/*
 * Provides the helpers the renderer tests share: running a program with its output captured,
 * writing and reading audio files, building test signals, driving the processor in-process, and
 * giving each test its own folder. runRenderer prefixes the renderer's path and hands the command
 * to runProgram, which forks, sends stdout and stderr to temporary files, polls until the child
 * ends or a deadline passes, and then reads those files back and deletes them. WAV goes through
 * JUCE, while FLAC and other formats go through libsndfile. processDirectly produces the reference
 * samples that a test compares with a renderer output, either bit for bit or through
 * largestDifference. RenderFolderTest creates its folder in SetUp and removes it in TearDown, so
 * the helpers' files live for one test only.
 */
#include "tools/RenderToolSupport.h"

#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/demo/JuceAudioFileWriting.h"

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace murlane::test
{

namespace
{

    /** A file name no other test process uses at the same time. */
    juce::File makeCaptureFile (const char* what)
    {
        // The counter is shared by every call in this process and incremented atomically, so
        // together with the process id in the name no two capture files collide, across parallel
        // test processes or threads.
        static std::atomic<int> counter { 0 };
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("murlane-render-" + juce::String (::getpid()) + "-" + juce::String (counter++) + "-" + what + ".txt");
    }

} // namespace

// exitCode stays -1 when fork fails, when the child is killed at the deadline, or when the child
// ends by a signal rather than by exiting.
RunResult runProgram (const std::vector<std::string>& command, double timeoutSeconds)
{
    RunResult result;
    const auto outFile = makeCaptureFile ("stdout"), errFile = makeCaptureFile ("stderr");

    std::vector<char*> argv;

    // argv points into the strings of command, which outlive the exec below. The trailing nullptr
    // is the terminator execvp needs.
    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // Only async-signal-safe calls between fork and exec: everything is prepared before.
    const auto outPath = outFile.getFullPathName().toStdString(), errPath = errFile.getFullPathName().toStdString();
    const auto child = ::fork();

    // In the child, execvp searches PATH when argv[0] has no slash. If exec fails, _exit(127) ends
    // the child without running the parent's atexit handlers or flushing buffers it inherited.
    if (child == 0)
    {
        // The capture files replace descriptors 1 and 2, so everything the program prints lands in
        // them.
        const int out = ::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (out, 1);
        ::dup2 (err, 2);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }

    // fork failed, so there is no child, and result keeps exitCode -1 with empty out and err.
    if (child < 0)
        return result;

    // steady_clock keeps changes to the wall clock from stretching or cutting the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    int status = 0;
    rusage usage {};

    for (;;)
    {
        // With WNOHANG, wait4 returns at once and gives 0 while the child still runs. usage is
        // filled in when the child is reaped.
        const auto waited = ::wait4 (child, &status, WNOHANG, &usage);

        if (waited == child)
            break;

        // Past the deadline the child is killed and then reaped with a blocking wait, which leaves
        // no zombie and still fills usage. status -1 then marks the run as timed out.
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            ::wait4 (child, &status, 0, &usage);
            status = -1;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // WEXITSTATUS keeps only the low 8 bits of the exit value, so exitCode ranges from 0 to 255.
    if (status != -1 && WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);

    // ru_maxrss is the child's peak resident set size, counted in kilobytes on Linux.
    result.peakMemoryKilobytes = usage.ru_maxrss;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return result;
}

RunResult runRenderer (const juce::StringArray& arguments, double timeoutSeconds)
{
    std::vector<std::string> command { MURLANE_RENDER_EXECUTABLE };

    for (const auto& argument : arguments)
        command.push_back (argument.toStdString());

    return runProgram (command, timeoutSeconds);
}

//==============================================================================
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, bool flac,
                 int bitsPerSample)
{
    // The FLAC path ignores bitsPerSample and always writes 24-bit samples. sampleRate is
    // truncated to int, so 44100.0 becomes 44100.
    if (flac)
    {
        writeWithSndfile (file, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, samples, (int) sampleRate);
        return;
    }

    // The file is deleted first so the stream starts from an empty file rather than writing after
    // older content.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    // In a void function, a failing ASSERT_* returns at once, so nothing is written through a
    // missing stream or writer.
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    // Only a bitsPerSample of 32 asks for floating-point samples; 16 or 24 give an integer WAV.
    auto writer = murlane::createAudioFileWriter (wav, stream, sampleRate, samples.getNumChannels(), bitsPerSample,
                                                  bitsPerSample == 32);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

void writeWithSndfile (const juce::File& file, int format, const juce::AudioBuffer<float>& samples, int sampleRate)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = samples.getNumChannels();
    info.format = format;

    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // sf_strerror(nullptr) reports the error of the open that just failed.
    ASSERT_NE (sndfile, nullptr) << sf_strerror (nullptr);

    // Integer formats get full-range 32-bit words (libsndfile scales floats
    // by 2^(bits - 1) - 1 on the way in, but words only by shifting them).
    const auto subtype = format & SF_FORMAT_SUBMASK;
    // The 8-, 16-, 24- and 32-bit PCM subtypes take the integer path. Any other subtype takes the
    // float path.
    const bool integer = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16
        || subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
    const auto numChannels = samples.getNumChannels();
    // libsndfile takes interleaved frames: sample i of channel c sits at index i * numChannels +
    // c, so in stereo, frame 3 of channel 1 is at index 7.
    std::vector<float> floats ((size_t) samples.getNumSamples() * (size_t) numChannels);
    std::vector<int> words (floats.size());

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const auto x = samples.getSample (c, i);
            floats[(size_t) (i * numChannels + c)] = x;
            // Scaling by 2^31 puts full scale at the top of a 32-bit word. For example, 0.5
            // becomes 1073741824, and 1.0 would become 2147483648, which the clamp turns into
            // 2147483647.
            words[(size_t) (i * numChannels + c)] = (int) juce::jlimit (-2147483648.0, 2147483647.0, std::round ((double) x * 2147483648.0));
        }
    }

    const auto written = integer ? sf_writef_int (sndfile, words.data(), samples.getNumSamples())
                                 : sf_writef_float (sndfile, floats.data(), samples.getNumSamples());
    EXPECT_EQ (written, samples.getNumSamples());
    EXPECT_EQ (sf_close (sndfile), 0);
}

// Tries JUCE's WAV reader first. If that fails, the file is opened with libsndfile and accepted
// only when its major type is FLAC; an unopenable file or any other type gives nullopt.
std::optional<Audio> readAudio (const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return std::nullopt;

    juce::WavAudioFormat wav;

    // With false, a failed createReaderFor leaves the stream with its unique_ptr. On success the
    // reader takes the stream over, so it is released here to avoid freeing it twice.
    if (std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), false)); reader != nullptr)
    {
        stream.release();

        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.formatName = wav.getFormatName();
        audio.bitsPerSample = static_cast<int> (reader->bitsPerSample);
        audio.floatingPoint = reader->usesFloatingPointData;
        audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (audio.samples.getArrayOfWritePointers(), audio.samples.getNumChannels(), 0,
                      audio.samples.getNumSamples());
        return audio;
    }

    // FLAC through libsndfile: the host library is built without JUCE's FLAC
    // (JUCE 8 compiles in a copy of libFLAC whose symbols would clash with the
    // system's, which libsndfile and these tests use).
    SF_INFO info {};
    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sndfile == nullptr)
        return std::nullopt;

    // This open only checks the type; readWithSndfile opens the file again to decode it.
    sf_close (sndfile);

    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC)
        return std::nullopt;

    auto samples = readWithSndfile (file);

    if (! samples.has_value())
        return std::nullopt;

    const auto subtype = info.format & SF_FORMAT_SUBMASK;
    Audio audio;
    audio.samples = std::move (*samples);
    audio.sampleRate = info.samplerate;
    audio.formatName = flacFormatName;
    // The 8-bit and 16-bit subtypes report 8 and 16; every other subtype is reported as 24.
    audio.bitsPerSample = subtype == SF_FORMAT_PCM_S8 ? 8 : subtype == SF_FORMAT_PCM_16 ? 16
                                                                                        : 24;
    return audio;
}

std::optional<juce::AudioBuffer<float>> readWithSndfile (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* sndfile = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sndfile == nullptr)
        return std::nullopt;

    std::vector<float> interleaved;
    // A block holds 4096 frames of all channels. Each read appends only the got * channels floats
    // it actually returned, so a short last read adds no stale samples.
    std::vector<float> block (4096 * (size_t) info.channels);

    for (sf_count_t got; (got = sf_readf_float (sndfile, block.data(), 4096)) > 0;)
        interleaved.insert (interleaved.end(), block.begin(), block.begin() + got * info.channels);

    sf_close (sndfile);

    // The frame count is floats divided by channels. The loop then de-interleaves them: frame i of
    // channel c comes from index i * channels + c.
    const auto numFrames = (int) (interleaved.size() / (size_t) info.channels);
    juce::AudioBuffer<float> samples (info.channels, numFrames);

    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < numFrames; ++i)
            samples.setSample (c, i, interleaved[(size_t) (i * info.channels + c)]);

    return samples;
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numFrames, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    // The fixed seed makes the noise, and with it the whole signal, identical on every call and in
    // every test.
    juce::Random random (42);

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        // The level changes every 0.12 s in a cycle of four: 0.6, 0.03, 0.00002, then 0.2. At
        // 48000 Hz each stretch lasts 5760 frames, so a 4800-frame signal stays inside the loud
        // first one.
        const int segment = static_cast<int> (t / 0.12) % 4;
        const float level = segment == 0 ? 0.6f : segment == 1 ? 0.03f
            : segment == 2                                     ? 0.00002f
                                                               : 0.2f;

        for (int c = 0; c < numChannels; ++c)
        {
            // Channel 0 carries 140 Hz and every other channel 210 Hz, each with a 3100 Hz partial
            // at 0.4. The sample is 70% tone plus 30% white noise, scaled by the level.
            const double pitch = c == 0 ? 140.0 : 210.0;
            const float tone = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t)
                                                   + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t));
            buffer.setSample (c, i, level * (0.7f * tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f)));
        }
    }

    return buffer;
}

juce::AudioBuffer<float> quantiseTo16Bits (const juce::AudioBuffer<float>& signal)
{
    // Each sample is multiplied by 32768, rounded, clamped to -32768..32767 and divided back. So
    // 0.5 stays 0.5, -1.0 stays -1.0, and 1.0 becomes 32767/32768.
    constexpr float fullScale = 32768.0f;
    juce::AudioBuffer<float> quantised (signal);

    for (int c = 0; c < quantised.getNumChannels(); ++c)
        for (int i = 0; i < quantised.getNumSamples(); ++i)
            quantised.setSample (c, i, juce::jlimit (-fullScale, fullScale - 1.0f, std::round (signal.getSample (c, i) * fullScale)) / fullScale);

    return quantised;
}

juce::AudioBuffer<float> firstFrames (const juce::AudioBuffer<float>& signal, int numFrames)
{
    // numFrames must not exceed the signal's length; the copy starts at frame 0 of every channel.
    juce::AudioBuffer<float> part (signal.getNumChannels(), numFrames);

    for (int c = 0; c < signal.getNumChannels(); ++c)
        part.copyFrom (c, 0, signal, c, 0, numFrames);

    return part;
}

DirectRender processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, float value, int blockSize)
{
    MurlaneAudioProcessor processor;
    // One channel gets a mono layout and any other count gets stereo, for both the input and the
    // output bus.
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    processor.getModeParameter().setValueNotifyingHost (value);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    DirectRender result;
    result.samples.makeCopyOf (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The block points into the copy at offset start without copying, so processBlock writes
        // straight into result.samples. When the length is not a multiple of blockSize the last
        // block is shorter: 5003 frames in blocks of 100 give 50 full blocks and one of 3.
        juce::AudioBuffer<float> block (result.samples.getArrayOfWritePointers(), input.getNumChannels(), start,
                                        juce::jmin (blockSize, input.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    result.modeIndex = processor.getModeIndexInForce();
    return result;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The loops walk a's channels and samples, so b needs at least as many of each. Identical
    // buffers give 0.
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

//==============================================================================
void RenderFolderTest::SetUp()
{
    // mkdtemp picks the name and creates the folder in one step: test
    // processes running side by side never get the same one.
    auto name = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("murlane-render-test-XXXXXX")
                    .getFullPathName()
                    .toStdString();
    // mkdtemp rewrites the XXXXXX inside name's own buffer, so afterwards name holds the path of
    // the folder it created.
    ASSERT_NE (mkdtemp (name.data()), nullptr) << std::strerror (errno);
    directory = juce::File (name);
}

void RenderFolderTest::TearDown()
{
    directory.deleteRecursively();
}

juce::StringArray RenderFolderTest::filesInDirectory() const
{
    juce::StringArray names;

    // Lists only the folder's own entries, not those inside subfolders. The case-sensitive sort
    // lets two listings of the same names compare equal.
    for (const auto& f : directory.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

std::vector<juce::var> readReport (const juce::File& file)
{
    std::vector<juce::var> rows;

    // trimEnd drops the final newline, so no empty last line is parsed. A line that fails the
    // checks is still added, so the row count matches the file's line count.
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString().trimEnd()))
    {
        juce::var row;
        EXPECT_TRUE (juce::JSON::parse (line, row).wasOk()) << line;
        EXPECT_TRUE (row.isObject()) << line;
        rows.push_back (row);
    }

    return rows;
}

juce::String softwareTagOf (const juce::File& file)
{
    SF_INFO info {};
    SNDFILE* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sound == nullptr)
        return {};

    // The tag's text is copied before sf_close because the returned pointer belongs to the open
    // handle.
    const char* tag = sf_get_string (sound, SF_STR_SOFTWARE);
    const juce::String text = tag != nullptr ? juce::String::fromUTF8 (tag) : juce::String();
    sf_close (sound);
    return text;
}

} // namespace murlane::test
