/*
 * Checks a plug-in file's Windows version resource and a loaded module's export name against fixed
 * values, and turns Unix-style paths into Windows paths. The version check reads the whole
 * resource into one byte block, then queries its fixed part, its translation table and its string
 * table from that block, reporting each through Checks. A check that leaves nothing further to
 * read ends the method early. The export name is read directly from the PE headers of a module
 * already mapped in the process.
 */
#include "PluginFileChecks.h"

#include "support/HostPlatform.h"

#include <vector>

namespace winhost
{

using murlane::test::utf8FromUtf16;
using murlane::test::widen;

namespace
{
    // The version resource that both files carry.
    constexpr DWORD fileVersionMS = 0x00000000;         // 0.0
    constexpr DWORD fileVersionLS = (16u << 16) | 242u; // 16.242
    constexpr DWORD productVersion = 0;                 // 0.0.0.0
    constexpr WORD englishUS = 0x0409;
    constexpr WORD codePage1252 = 0x04E4;

    // Returns "<missing>" when the key is absent, so the comparison fails with a readable detail
    // instead of reading a null pointer.
    std::string queryString (const std::vector<BYTE>& info, const wchar_t* key)
    {
        void* value = nullptr;
        UINT length = 0;

        if (! VerQueryValueW (info.data(), key, &value, &length) || value == nullptr)
            return "<missing>";

        return utf8FromUtf16 (static_cast<const wchar_t*> (value));
    }
}

void checkVersionResource (Checks& checks, const std::string& path)
{
    const auto widePath = widen (path);
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW (widePath.c_str(), &ignored);

    // A size of 0 means there is no resource to read, so none of the later queries can run.
    if (! checks.expect (size > 0, "the file has a version resource"))
        return;

    std::vector<BYTE> info (size);

    if (! checks.expect (GetFileVersionInfoW (widePath.c_str(), 0, size, info.data()) != 0, "GetFileVersionInfoW reads it"))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;

    // The root path "\\" returns the VS_FIXEDFILEINFO block.
    if (checks.expect (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedLength) && fixed != nullptr,
                       "fixed file information"))
    {
        checks.expectEqual (fixed->dwSignature, (DWORD) VS_FFI_SIGNATURE, "fixed information signature");
        checks.expectEqual (fixed->dwFileVersionMS, fileVersionMS, "numeric file version, high part (0.0)");
        checks.expectEqual (fixed->dwFileVersionLS, fileVersionLS, "numeric file version, low part (16.242)");
        checks.expectEqual (fixed->dwProductVersionMS, productVersion, "numeric product version, high part (0.0)");
        checks.expectEqual (fixed->dwProductVersionLS, productVersion, "numeric product version, low part (0.0)");
        checks.expectEqual (fixed->dwFileType, (DWORD) VFT_DLL, "file type: DLL");
    }

    struct Translation
    {
        WORD language, codePage;
    };

    Translation* translations = nullptr;
    UINT translationBytes = 0;

    if (checks.expect (VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations),
                                       &translationBytes)
                           && translations != nullptr,
                       "translation table"))
    {
        // The table is an array of 4-byte language/code-page pairs, so a byte count of one
        // Translation means exactly one entry.
        checks.expectEqual (translationBytes, (UINT) sizeof (Translation), "exactly one translation");
        checks.expectEqual (translations[0].language, englishUS, "language 0x0409");
        checks.expectEqual (translations[0].codePage, codePage1252, "code page 0x04E4");
    }

    // The block name 040904E4 joins englishUS and codePage1252 as hex, matching the single
    // translation entry checked above.
    const struct
    {
        const wchar_t* key;
        const char* value;
    } strings[] {
        { L"\\StringFileInfo\\040904E4\\CompanyName", "Tavrik" },
        { L"\\StringFileInfo\\040904E4\\FileDescription", "Tavrik Murlane" },
        { L"\\StringFileInfo\\040904E4\\ProductName", "Tavrik Murlane" },
        { L"\\StringFileInfo\\040904E4\\FileVersion", "16.242" },
        { L"\\StringFileInfo\\040904E4\\ProductVersion", "16.242" },
    };

    for (auto& s : strings)
        checks.expectEqual (queryString (info, s.key), std::string (s.value), "version string " + utf8FromUtf16 (s.key));
}

void checkModuleName (Checks& checks, HMODULE module)
{
    // Walks the mapped PE image: the DOS header's e_lfanew gives the offset of the NT headers, and
    // the export directory's Name field is an offset from the module base to the DLL's own name.
    const auto* base = reinterpret_cast<const BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    if (! checks.expect (directory.VirtualAddress != 0, "the module has an export directory"))
        return;

    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + directory.VirtualAddress);
    checks.expectEqual (std::string (reinterpret_cast<const char*> (base + exports->Name)), std::string ("Tavrik Murlane.dll"),
                        "module name in the export directory");
}

std::string windowsPath (const std::string& path)
{
    // Only paths starting with '/' are converted; any other path is returned unchanged.
    if (path.empty() || path[0] != '/')
        return path;

    // Wine's own conversion from a Unix path to a DOS path, when running under Wine.
    using Convert = wchar_t*(CDECL*) (const char*);
    auto* kernel = GetModuleHandleW (L"kernel32.dll");
    auto convert = murlane::test::exportedFunction<Convert> (kernel, "wine_get_dos_file_name");

    // On Windows itself kernel32 has no such export, so the path is returned as it came.
    if (convert == nullptr)
        return path;

    auto* converted = convert (path.c_str());

    if (converted == nullptr)
        return path;

    const auto result = utf8FromUtf16 (converted);
    // The string is copied to UTF-8 first, because the buffer Wine returned is freed on the
    // process heap right after.
    HeapFree (GetProcessHeap(), 0, converted);
    return result;
}

} // namespace winhost
