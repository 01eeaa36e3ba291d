/*
 * Gives the test hosts one interface over Windows and POSIX: opening plug-in binaries, looking up
 * their exports, and reading folders, files, the user name and the program path. Each platform
 * branch defines the same functions. Windows paths arrive as UTF-8, go through widen on the way
 * in, and come back through utf8FromUtf16. openPluginLibrary keeps every library it opens in a
 * process-wide map, so a second request for the same path returns the same handle and nothing is
 * ever unloaded.
 */
#include "support/HostPlatform.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace murlane::test
{

namespace
{
#ifdef _WIN32
    void* openLibrary (const std::string& path, std::string& error)
    {
        if (auto* module = LoadLibraryW (widen (path).c_str()))
            return reinterpret_cast<void*> (module);

        error = "LoadLibraryW failed with error " + std::to_string (GetLastError()) + ": " + path;
        return nullptr;
    }
#else
    // RTLD_NOW resolves every symbol while loading, so an unresolved symbol fails here rather than
    // at a later call. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    void* openLibrary (const std::string& path, std::string& error)
    {
        if (auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;

        // dlerror can return null; the path is reported instead.
        const char* message = dlerror();
        error = "dlopen failed: " + std::string (message != nullptr ? message : path);
        return nullptr;
    }
#endif
} // namespace

void* openPluginLibrary (const std::string& path, std::string& error)
{
    static std::mutex lock;
    // Never destroyed, so that the libraries stay referenced to the very end.
    static auto& libraries = *new std::map<std::string, void*>();

    // The lock covers the lookup and the open together, so two threads asking for one path load it
    // only once.
    const std::lock_guard<std::mutex> guard (lock);

    if (auto found = libraries.find (path); found != libraries.end())
        return found->second;

    auto* library = openLibrary (path, error);

    // A failure is not cached, so a later call with the same path tries to load it again.
    if (library != nullptr)
        libraries[path] = library;

    return library;
}

#ifdef _WIN32
std::wstring widen (const std::string& text)
{
    // The first call passes no buffer and only measures the length in UTF-16 units. A failure
    // returns 0, and the result is then an empty string.
    const int units = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), (int) text.size(), nullptr, 0);
    std::wstring wide ((std::size_t) std::max (units, 0), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.c_str(), (int) text.size(), wide.data(), units);
    return wide;
}

void* exportedSymbol (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}

bool isFolder (const std::string& path)
{
    const auto attributes = GetFileAttributesW (widen (path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string fileContents (const std::string& path)
{
    std::string contents;

    if (auto* file = _wfopen (widen (path).c_str(), L"rb"))
    {
        char buffer[65536];

        // Reading stops when fread returns 0, at end of file or on an error; either way the bytes
        // read so far are returned.
        for (std::size_t n; (n = std::fread (buffer, 1, sizeof buffer, file)) > 0;)
            contents.append (buffer, n);

        std::fclose (file);
    }

    return contents;
}

std::vector<std::string> filesIn (const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> files;
    WIN32_FIND_DATAW found {};
    auto search = FindFirstFileW (widen (folder + "\\*").c_str(), &found);

    if (search == INVALID_HANDLE_VALUE)
        return files;

    do
    {
        const auto name = utf8FromUtf16 (found.cFileName);

        // Folders whose names end with the suffix are skipped by checking their attribute bit.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name.size() >= suffix.size()
            && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back (folder + "\\" + name);
    } while (FindNextFileW (search, &found));

    FindClose (search);
    // The sort makes the order independent of the order the directory listing returns, comparing
    // UTF-8 bytes.
    std::sort (files.begin(), files.end());
    return files;
}

std::string currentUserName()
{
    wchar_t name[256] = {};
    DWORD size = 255;
    return GetUserNameW (name, &size) ? utf8FromUtf16 (name) : std::string();
}

std::string currentProgramPath()
{
    wchar_t path[32768] = {};
    const auto length = GetModuleFileNameW (nullptr, path, 32767);
    return length > 0 ? utf8FromUtf16 (path) : std::string();
}
#else
void* exportedSymbol (void* library, const char* name)
{
    return dlsym (library, name);
}

bool isFolder (const std::string& path)
{
    struct stat status
    {};
    return ::stat (path.c_str(), &status) == 0 && S_ISDIR (status.st_mode);
}

std::string fileContents (const std::string& path)
{
    std::string contents;

    if (auto* file = std::fopen (path.c_str(), "rb"))
    {
        char buffer[65536];

        for (std::size_t n; (n = std::fread (buffer, 1, sizeof buffer, file)) > 0;)
            contents.append (buffer, n);

        std::fclose (file);
    }

    return contents;
}

std::vector<std::string> filesIn (const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> files;

    if (auto* directory = ::opendir (folder.c_str()))
    {
        while (auto* entry = ::readdir (directory))
        {
            const std::string name = entry->d_name;
            const auto path = folder + "/" + name;

            // isFolder uses stat, which follows links, so a link to a folder is skipped too. "."
            // and ".." are always excluded, even when the suffix is empty.
            if (name.size() >= suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0
                && ! isFolder (path))
                files.push_back (path);
        }

        ::closedir (directory);
    }

    std::sort (files.begin(), files.end());
    return files;
}

std::string currentUserName()
{
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;

    // A nonzero return is an error; a zero return with found null means the user id has no
    // password entry. Both give an empty name.
    if (::getpwuid_r (::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};

    return found->pw_name != nullptr ? found->pw_name : "";
}

std::string currentProgramPath()
{
    std::vector<char> path (4096);
    // readlink does not terminate the text, so the returned length bounds the string. A return of
    // -1 on failure gives an empty path.
    const auto length = ::readlink ("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string (path.data(), (std::size_t) length) : std::string();
}
#endif

} // namespace murlane::test
