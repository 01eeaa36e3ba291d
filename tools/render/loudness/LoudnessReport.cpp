/*
 * Builds the report as JSON Lines. reportLine turns each ReportRow into one line of JSON, using
 * jsonString for text, jsonFigures for figures, and null for empty optionals and non-finite
 * numbers. jsonString and reportedText both walk the bytes one UTF-8 sequence at a time with
 * utf8SequenceLength and replace each byte that starts no valid sequence with U+FFFD, so
 * reportedText yields the text that jsonString's output reads back as. ReportFile wraps a stdio
 * stream opened by create, append or adopt. write, rowsWritten and close share one mutex, and once
 * the report is closed every write fails with a message.
 */
#include "LoudnessReport.h"
#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace murlane::loudness
{

namespace
{

    /** Length of the valid UTF-8 sequence at the start of the bytes, or 0. */
    size_t utf8SequenceLength (std::string_view bytes)
    {
        // byte does not check bounds. Both callers pass only non-empty views, and continuation
        // checks the size before reading any index past 0.
        const auto byte = [&bytes] (size_t i) { return (unsigned char) bytes[i]; };
        const auto continuation = [&] (size_t i) { return i < bytes.size() && (byte (i) & 0xC0) == 0x80; };
        const unsigned char first = byte (0);

        // ASCII, including control characters, is one byte; jsonString escapes control characters
        // itself.
        if (first < 0x80)
            return 1;

        // C0 and C1 are excluded because they would encode code points below U+0080 in two bytes.
        // For example, C0 AF gives 0.
        if (first >= 0xC2 && first <= 0xDF)
            return continuation (1) ? 2 : 0;

        if (first >= 0xE0 && first <= 0xEF)
        {
            // No overlong forms (E0 80-9F) and no surrogates (ED A0-BF).
            if (! continuation (1) || ! continuation (2) || (first == 0xE0 && byte (1) < 0xA0)
                || (first == 0xED && byte (1) > 0x9F))
                return 0;

            return 3;
        }

        // Lead bytes F5-FF and stray continuation bytes 80-BF fall through to 0.
        if (first >= 0xF0 && first <= 0xF4)
        {
            // No overlong forms (F0 80-8F) and nothing above U+10FFFF (F4 90-BF).
            if (! continuation (1) || ! continuation (2) || ! continuation (3) || (first == 0xF0 && byte (1) < 0x90)
                || (first == 0xF4 && byte (1) > 0x8F))
                return 0;

            return 4;
        }

        return 0;
    }

    std::string jsonNumber (double value, int decimals)
    {
        // JSON has no literal for NaN or infinity, so these become null; fixedText would otherwise
        // write "nan" or "-inf".
        return std::isfinite (value) ? fixedText (value, decimals) : "null";
    }

    std::string jsonFigures (const LoudnessFigures& figures)
    {
        return "{\"lufs\":" + jsonNumber (figures.integratedLufs, 2) + ",\"lra\":" + jsonNumber (figures.loudnessRangeLu, 2)
            + ",\"true_peak_dbtp\":" + jsonNumber (figures.truePeakDbtp, 2)
            + ",\"sample_peak_dbfs\":" + jsonNumber (figures.samplePeakDbfs, 2)
            + ",\"rms_dbfs\":" + jsonNumber (figures.rmsDbfs, 2) + "}";
    }

    template <typename Value, typename Write>
    std::string orNull (const std::optional<Value>& value, Write write)
    {
        return value.has_value() ? write (*value) : "null";
    }

} // namespace

std::string jsonString (std::string_view bytes)
{
    std::string text = "\"";
    // The reservation covers the bytes and the two quotes. Escapes and replacement characters,
    // which take three bytes for one, can still make the string grow.
    text.reserve (bytes.size() + 2);

    while (! bytes.empty())
    {
        const auto length = utf8SequenceLength (bytes);
        const char c = bytes.front();

        // The invalid-byte case must come first: a lone 0x80 or FF becomes U+FFFD before any
        // escape branch looks at it.
        if (length == 0)
            text += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no valid sequence
        else if (c == '"' || c == '\\')
            text += std::string ("\\") + c;
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if ((unsigned char) c < 0x20 || c == 0x7f || (length == 2 && (unsigned char) c == 0xC2 && (unsigned char) bytes[1] < 0xA0))
        {
            // Control characters (C0, DEL and C1) escaped, so that a report
            // shown on a terminal cannot drive it.
            const auto code = length == 2 ? (unsigned char) bytes[1] : (unsigned char) c;
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) code);
            text += escaped;
        }
        else
            text.append (bytes.data(), length);

        // At least one byte is consumed, so an invalid byte is dropped alone and the next byte is
        // tried as a fresh start. For example, E2 41 gives U+FFFD followed by "A".
        bytes.remove_prefix (std::max<size_t> (1, length));
    }

    return text + "\"";
}

std::string reportedText (std::string_view bytes)
{
    // This uses the same walk as jsonString but without escaping, because a JSON reader turns the
    // escapes back into the original characters.
    std::string text;
    text.reserve (bytes.size());

    while (! bytes.empty())
    {
        const auto length = utf8SequenceLength (bytes);

        if (length == 0)
            text += "\xEF\xBF\xBD";
        else
            text.append (bytes.data(), length);

        bytes.remove_prefix (std::max<size_t> (1, length));
    }

    return text;
}

std::string reportLine (const ReportRow& row)
{
    // These lambdas adapt each field type to orNull's Write, which must return std::string so that
    // it matches the "null" branch.
    const auto number = [] (double value) { return jsonNumber (value, 2); };
    const auto string = [] (const std::string& value) { return jsonString (value); };
    const auto boolean = [] (bool value) { return std::string (value ? "true" : "false"); };

    // Every row writes every key in this fixed order. input and note are always strings; every
    // other field may be null.
    return "{\"input\":" + jsonString (row.input)
        + ",\"output\":" + orNull (row.output, string)
        + ",\"mode\":" + orNull (row.mode, string)
        + ",\"denoise\":" + orNull (row.denoise, boolean)
        + ",\"denoise_strength\":" + orNull (row.denoiseStrength, string)
        + ",\"target\":" + orNull (row.targetLufs, number)
        + ",\"target_name\":" + orNull (row.targetName, string)
        + ",\"true_peak_ceiling\":" + orNull (row.truePeakCeiling, number)
        + ",\"gain_db\":" + orNull (row.gainDb, number)
        + ",\"prelevel_db\":" + orNull (row.prelevelDb, number)
        + ",\"in\":" + jsonFigures (row.in)
        + ",\"out\":" + orNull (row.out, jsonFigures)
        + ",\"decoded\":" + orNull (row.decoded, jsonFigures)
        + ",\"encodes\":" + orNull (row.encodes, [] (int value) { return std::to_string (value); })
        + ",\"reached\":" + orNull (row.reached, boolean)
        + ",\"note\":" + jsonString (row.note)
        + ",\"error\":" + orNull (row.error, string) + "}\n";
}

bool isReportFile (const std::string& path)
{
    // Only the nine bytes before the terminating NUL are compared.
    static constexpr char rowStart[] = "{\"input\":";
    char start[sizeof (rowStart) - 1] = {};
    auto* file = std::fopen (path.c_str(), "rb");

    if (file == nullptr)
        return false;

    const auto got = std::fread (start, 1, sizeof (start), file);
    std::fclose (file);
    // An empty file counts as a report. A file that is shorter than the prefix but not empty, or
    // that cannot be opened, does not count.
    return got == 0 || (got == sizeof (start) && std::memcmp (start, rowStart, sizeof (start)) == 0);
}

std::unique_ptr<ReportFile> ReportFile::adopt (int descriptor, std::string& error)
{
    // A negative descriptor reports EBADF without calling fdopen.
    auto* file = descriptor >= 0 ? ::fdopen (descriptor, "wb") : nullptr;

    if (file == nullptr)
    {
        // errno is read before ::close, which could change it. The descriptor is closed on failure
        // too, so the report owns the descriptor whatever the result.
        error = std::strerror (descriptor >= 0 ? errno : EBADF);

        if (descriptor >= 0)
            ::close (descriptor);

        return nullptr;
    }

    return std::unique_ptr<ReportFile> (new ReportFile (file));
}

std::unique_ptr<ReportFile> ReportFile::create (const std::string& path, std::string& error)
{
    // "wb" empties an existing file.
    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
    {
        error = std::strerror (errno);
        return nullptr;
    }

    return std::unique_ptr<ReportFile> (new ReportFile (file));
}

std::unique_ptr<ReportFile> ReportFile::append (const std::string& path, std::string& error)
{
    // The "+" mode allows the last byte to be read. In append mode, writes still go to the end
    // wherever the stream is positioned.
    auto* file = std::fopen (path.c_str(), "a+b");

    if (file == nullptr)
    {
        error = std::strerror (errno);
        return nullptr;
    }

    // An empty file has no byte at -1, so that seek fails and no newline is added.
    bool ended = true;

    if (std::fseek (file, -1, SEEK_END) == 0)
        ended = std::fgetc (file) == '\n';

    // C requires a positioning call between a read and a write on an update stream; this seek is
    // what allows fputc after the fgetc.
    if (std::fseek (file, 0, SEEK_END) != 0 || (! ended && (std::fputc ('\n', file) == EOF || std::fflush (file) != 0)))
    {
        error = std::strerror (errno);
        std::fclose (file);
        return nullptr;
    }

    return std::unique_ptr<ReportFile> (new ReportFile (file));
}

ReportFile::~ReportFile()
{
    if (file != nullptr)
        std::fclose (file);
}

bool ReportFile::write (const ReportRow& row, std::string& error)
{
    // The line is formatted before the lock is taken, so other threads wait only for the write
    // itself.
    const auto line = reportLine (row);
    const std::lock_guard<std::mutex> guard (lock);

    if (file == nullptr)
    {
        error = "the report is closed";
        return false;
    }

    // Each row is flushed as it is written, so the file holds every whole row that was written.
    if (std::fwrite (line.data(), 1, line.size(), file) != line.size() || std::fflush (file) != 0)
    {
        error = std::strerror (errno);
        return false;
    }

    // The count includes only rows that were written and flushed.
    ++rows;
    return true;
}

int ReportFile::rowsWritten()
{
    const std::lock_guard<std::mutex> guard (lock);
    return rows;
}

bool ReportFile::close (std::string& error)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (file == nullptr)
        return true;

    const bool closed = std::fclose (file) == 0;
    // file is cleared even when fclose fails, because the stream cannot be used again. After that,
    // close returns true and write reports the report as closed.
    file = nullptr;

    if (! closed)
        error = std::strerror (errno);

    return closed;
}

} // namespace murlane::loudness
