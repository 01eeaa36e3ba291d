#pragma once

// What the tests expect of the built plug-in files on every platform, written
// out as hosts see it (not taken from the build's identity header, so that a
// change there shows up as a failure): names, versions, IDs, and the mode
// parameter's texts. No JUCE and no test framework: the Windows host-test
// program includes it too.

#include <array>
#include <cstdint>
#include <string>

namespace murlane::test::expected
{

inline constexpr const char* pluginName = "Tavrik Murlane";
inline constexpr const char* vendor = "Tavrik";
inline constexpr const char* version = "1.0.0";

inline constexpr std::uint32_t vst2UniqueId = 0x4C626270; // "Lbbp"
inline constexpr int vst2Version = 0x10000;

/** The VST3 class IDs as 32 hex digits: "VST" (the audio module) or "VSE" (its
    controller), the VST2 unique ID "Lbbp", then "tavrik mu". */
inline constexpr const char* audioModuleClassDigits = "5653544C62627074617672696B206D75";
inline constexpr const char* controllerClassDigits = "5653454C62627074617672696B206D75";

/** The VST3 ID of the mode parameter: the hash of "mode" the VST3 has always
    had (not the VST2 index 0), under which hosts store automation. */
inline constexpr std::uint32_t modeParameterId = 3357091;

inline constexpr float modeValue (int k) { return (float) k / 9.0f; }
inline constexpr float defaultModeValue = 2.0f / 9.0f; // "Medium"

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

/** Texts typed into a host and the values they give: a mode name selects its
    mode, anything else is read as a number. */
struct TypedText
{
    const char* text;
    float value;
};

inline constexpr TypedText typedTexts[] {
    { "Medium", 2.0f / 9.0f },
    { "Powerful", 3.0f / 9.0f },
    { " gentle ", 1.0f / 9.0f },
    { "0.3", 0.3f },
    { "0.25", 0.25f },
    { "7", 1.0f },
    { "Medium mode", 0.0f },
    { "Loud", 0.0f },
};

} // namespace murlane::test::expected

namespace murlane::test
{

/** The 32 upper-case hex digits of a VST3 class ID derived from a VST2 ID, as
    the VST2-replacement rule forms it: the type ("565354" audio module,
    "565345" controller), the unique ID and the first nine characters of the
    name, lower-cased. */
std::string derivedClassIdDigits (bool controller, std::uint32_t vst2UniqueId, const std::string& pluginName);

/** The 16 bytes of a class ID given as 32 hex digits, in this platform's TUID
    layout: the COM GUID layout on Windows (first three groups stored
    little-endian), the digits in order elsewhere. */
std::array<std::uint8_t, 16> tuidBytesFromDigits (const std::string& digits);

} // namespace murlane::test
