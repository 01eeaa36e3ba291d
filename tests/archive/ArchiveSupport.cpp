/*
 * Helpers shared by the archive tests: the renderer is run through env(1) with the scheduler's
 * variable removed, short 16-bit recordings are generated with libsndfile, name lists are written
 * as raw bytes, and folders are captured as maps from relative path to contents so that runs can
 * be compared byte for byte. Inode numbers show whether an output was written again, since a
 * rewrite replaces the file.
 */
#include "archive/ArchiveSupport.h"

#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace murlane::test
{

RunResult renderArchive (const std::vector<std::string>& arguments, const std::vector<std::string>& environment, double timeoutSeconds)
{
    // Unsetting SLURM_CPUS_PER_TASK first keeps the test's own scheduler environment from changing
    // the renderer's default number of jobs.
    std::vector<std::string> command { "env", "-u", "SLURM_CPUS_PER_TASK" };

    for (const auto& entry : environment)
    {
        // The prefix test turns "-u NAME" into two arguments, as env expects.
        if (entry.rfind ("-u ", 0) == 0)
        {
            command.push_back ("-u");
            command.push_back (entry.substr (3));
        }
        else
        {
            command.push_back (entry);
        }
    }

    command.push_back (MURLANE_RENDER_EXECUTABLE);
    command.insert (command.end(), arguments.begin(), arguments.end());
    return runProgram (command, timeoutSeconds);
}

void writeRecording (const std::string& path, int seed, int frames)
{
    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    // Even seeds are mono and odd ones stereo; the gain is 1 − 0.04·(seed % 20), so seed 3 gives
    // 0.88, seed 19 gives 0.24, and seed 20 repeats seed 0's gain.
    const int channels = seed % 2 == 0 ? 1 : 2;
    const double rate = 48000.0;
    auto signal = quantiseTo16Bits (makeTestSignal (channels, frames, rate));
    signal.applyGain (1.0f - 0.04f * (float) (seed % 20));

    // The check size > 5 keeps a bare ".flac" from counting as a FLAC name.
    const bool flac = path.size() > 5 && path.compare (path.size() - 5, 5, ".flac") == 0;
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = channels;
    info.format = flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << path << ": " << sf_strerror (nullptr);

    // sf_writef_float takes interleaved frames: channel c of frame i goes at index i·channels + c.
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) i * (size_t) channels + (size_t) c] = signal.getSample (c, i);

    EXPECT_EQ (sf_writef_float (file, interleaved.data(), frames), frames);
    sf_close (file);
}

void writeList (const std::string& path, const std::vector<std::string>& names, char separator)
{
    // Binary mode writes each separator byte, '\0' included, exactly as given.
    std::ofstream list (path, std::ios::binary);

    for (const auto& name : names)
        list << name << separator;
}

std::map<std::string, std::string> filesBelow (const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;

    // The error_code overloads make a missing folder yield an empty map instead of throwing;
    // iteration stops at the first error, and hidden files are included.
    for (std::filesystem::recursive_directory_iterator entry (folder, error), end; ! error && entry != end; entry.increment (error))
        if (entry->is_regular_file())
            files[std::filesystem::relative (entry->path(), folder).native()] = bytesOf (entry->path().native());

    return files;
}

std::string differences (const std::map<std::string, std::string>& actual, const std::map<std::string, std::string>& expected)
{
    std::string text;

    // Names that are only in actual, or whose bytes differ, are reported first, then names that
    // are only in expected; map order keeps the text stable.
    for (const auto& [name, bytes] : actual)
        if (const auto other = expected.find (name); other == expected.end())
            text += name + ": not expected\n";
        else if (other->second != bytes)
            text += name + ": other bytes\n";

    for (const auto& [name, bytes] : expected)
        if (actual.count (name) == 0)
            text += name + ": missing\n";

    return text;
}

std::vector<std::string> temporariesBelow (const std::string& folder)
{
    std::vector<std::string> found;

    // Only the file's own name is tested, so a folder starting with the prefix does not count.
    for (const auto& [name, bytes] : filesBelow (folder))
        if (std::filesystem::path (name).filename().native().rfind (".murlane-render-", 0) == 0)
            found.push_back (name);

    return found;
}

std::string bytesOf (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

unsigned long inodeOf (const std::string& path)
{
    struct stat status
    {
    };
    // stat follows links and reports 0 when the path is missing, so a missing output differs from
    // any real inode.
    return ::stat (path.c_str(), &status) == 0 ? (unsigned long) status.st_ino : 0;
}

} // namespace murlane::test
