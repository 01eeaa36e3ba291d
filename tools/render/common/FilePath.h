#pragma once

// A file's name as the user gave it, byte for byte. Any name the file system
// allows works, UTF-8 or not (a Latin-1 name from an old archive, say):
// files are opened with these bytes, never with a name decoded into text and
// back. Messages show the name as text, with bytes that are not UTF-8 and
// control characters (an escape sequence for the terminal, a newline that
// would break a line in two) written as \xNN.

#include <juce_core/juce_core.h>

#include <string>

namespace murlane::render
{

class FilePath
{
public:
    FilePath() = default;

    /** A path relative to the working folder, or absolute. */
    explicit FilePath (std::string bytes);

    /** The bytes to give the system. */
    const std::string& bytes() const noexcept { return path; }
    const char* c_str() const noexcept { return path.c_str(); }

    /** The absolute path, for messages ("-", standard input, as it is). */
    const juce::String& shown() const noexcept { return shownPath; }

    /** The last part of the path, byte for byte. */
    std::string fileName() const;

    /** The file name's extension in lower case (".wav"), or empty. */
    std::string extension() const;

    /** The file name without its extension. */
    std::string fileNameWithoutExtension() const;

    /** A file of this name in this folder. */
    FilePath child (const std::string& name) const;

private:
    std::string path;
    juce::String shownPath;
};

/** Any bytes as text: UTF-8 as it is, other bytes and the bytes of control
    characters (C0, DEL, C1) as \xNN. */
juce::String shownText (const std::string& bytes);

} // namespace murlane::render
