#pragma once

// What the test hosts ask of the platform, and the only place where Linux and
// Windows differ for them: a plug-in binary opened the way this platform's
// hosts open it (dlopen, or LoadLibraryW), its exported functions, folders and
// files by UTF-8 path, wide text. Everything above it (the VST3 and VST2 hosts,
// the checks) is the same code on both platforms. Plain C++, no JUCE.
//
// A library is opened once per path and stays loaded for the rest of the
// process: a plug-in's static state may outlive its instances.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace murlane::test
{

/** Opens the library at this path (or finds it opened before); null, with
    error set, when it cannot be loaded. */
void* openPluginLibrary (const std::string& path, std::string& error);

/** The address of an exported symbol of an opened library; null when missing. */
void* exportedSymbol (void* library, const char* name);

/** An exported function of an opened library as the given function type (null when missing). */
template <typename Function>
Function exportedFunction (void* library, const char* name)
{
    return reinterpret_cast<Function> (exportedSymbol (library, name));
}

/** True when the path names a folder (a VST3 bundle rather than the binary in it). */
bool isFolder (const std::string& path);

/** The whole file; empty when it cannot be read. */
std::string fileContents (const std::string& path);

/** The files of a folder whose names end with this suffix, sorted by name. */
std::vector<std::string> filesIn (const std::string& folder, const std::string& suffix);

/** The name of the user this process runs as (the effective user's on Linux). */
std::string currentUserName();

/** The full path of this process's program. */
std::string currentProgramPath();

/** UTF-8 text from UTF-16 code units (the VST3 interfaces' and Windows' wide
    strings), up to the first zero unit; unpaired surrogates become U+FFFD. */
template <typename Unit>
std::string utf8FromUtf16 (const Unit* text)
{
    std::string out;

    const auto put = [&out] (std::uint32_t c) {
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
            out += { (char) (0xC0 | c >> 6), (char) (0x80 | (c & 0x3F)) };
        else if (c < 0x10000)
            out += { (char) (0xE0 | c >> 12), (char) (0x80 | (c >> 6 & 0x3F)), (char) (0x80 | (c & 0x3F)) };
        else
            out += { (char) (0xF0 | c >> 18), (char) (0x80 | (c >> 12 & 0x3F)), (char) (0x80 | (c >> 6 & 0x3F)),
                     (char) (0x80 | (c & 0x3F)) };
    };

    for (std::size_t i = 0; text != nullptr && text[i] != 0; ++i)
    {
        const auto unit = (std::uint32_t) (std::uint16_t) text[i];
        const auto next = (std::uint32_t) (std::uint16_t) text[i + 1];

        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000)
        {
            put (0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        }
        else
        {
            put (unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
        }
    }

    return out;
}

#ifdef _WIN32
/** UTF-16 from UTF-8, for the Windows interfaces. */
std::wstring widen (const std::string& text);
#endif

} // namespace murlane::test
