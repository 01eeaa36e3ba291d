#pragma once

// Checks that both plug-in files share: the identity values the tests expect,
// the Windows version resource, and the settings document inside saved state.

#include "Checks.h"
#include "Vst3Host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace winhost
{

/** The audio module class ID in the COM layout that VST3 uses on Windows:
    the digits 5653544C 6262 7074 617672696B206D75 ("VST", the VST2 unique ID
    "Lbbp", then "tavrik mu"), first group stored little-endian, then two
    16-bit groups little-endian, then the last eight bytes in order. */
constexpr ClassId audioModuleClassId { 0x4C, 0x54, 0x53, 0x56, 0x62, 0x62, 0x74, 0x70,
                                       0x61, 0x76, 0x72, 0x69, 0x6B, 0x20, 0x6D, 0x75 };

/** The controller class: the same with "VSE" (45 in place of 54). */
constexpr ClassId controllerClassId { 0x4C, 0x45, 0x53, 0x56, 0x62, 0x62, 0x74, 0x70,
                                      0x61, 0x76, 0x72, 0x69, 0x6B, 0x20, 0x6D, 0x75 };

/** Normalised values of the mode parameter and the texts hosts show for them. */
struct ModeText
{
    float value;
    const char* text;
};

inline constexpr ModeText modeTexts[] {
    { 0.0f, "bypass" },
    { 1.0f / 9.0f, "Gentle" },
    { 2.0f / 9.0f, "Medium" },
    { 3.0f / 9.0f, "Powerful" },
    { 0.5f, "" },
    { 1.0f, "" },
};

/** Reads the file's version resource back with GetFileVersionInfoW and
    VerQueryValueW and checks every value of it. */
void checkVersionResource (Checks& checks, const std::string& path);

/** Checks the module name in the file's export directory: the name the file
    was linked under, whatever it is called on disk. */
void checkModuleName (Checks& checks, HMODULE module);

/** The value of an attribute of the settings document found in saved state
    bytes (which may carry it inside wrapper headers); empty when missing. */
std::string settingsAttribute (const std::vector<std::uint8_t>& state, const std::string& name);

/** Checks the informational attributes that come from Windows: "username"
    (GetUserNameW), "daw" (the tail of this program's own path, as the
    plug-in gets it from GetModuleFileNameW), "date_modified" (UTC, in the form
    YYYY-MM-DDTHH:MM:SSZ), and the fixed "plugin" and "pluginversion". */
void checkInformationalAttributes (Checks& checks, const std::vector<std::uint8_t>& state, const std::string& format);

/** A path given on the command line as a Linux path (as CTest passes it under
    Wine) turned into the Windows path of the same file. */
std::string windowsPath (const std::string& path);

} // namespace winhost
