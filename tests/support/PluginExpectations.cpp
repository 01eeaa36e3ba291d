/*
 * Forms the 32 hex digits of a VST3 class ID from a type prefix, a VST2 ID and a plug-in name, and
 * turns such digits into the 16 bytes of a TUID, swapped into the COM GUID layout on Windows.
 */
#include "support/PluginExpectations.h"

#include <cstdio>
#include <utility>

namespace murlane::test
{

std::string derivedClassIdDigits (bool controller, std::uint32_t vst2UniqueId, const std::string& pluginName)
{
    char text[40] = {};
    std::snprintf (text, sizeof (text), "%06X%08X", controller ? 0x565345u : 0x565354u, (unsigned) vst2UniqueId);
    std::string digits (text);

    // Nine name bytes give the last 18 digits after the 14 of prefix and ID; a shorter name is
    // padded with "00", so "AB" ends in "6162" and seven "00".
    for (std::size_t i = 0; i < 9; ++i)
    {
        auto ch = i < pluginName.size() ? (unsigned char) pluginName[i] : 0;

        if (ch >= 'A' && ch <= 'Z')
            ch = (unsigned char) (ch - 'A' + 'a');

        std::snprintf (text, sizeof (text), "%02X", (unsigned) ch);
        digits += text;
    }

    return digits;
}

std::array<std::uint8_t, 16> tuidBytesFromDigits (const std::string& digits)
{
    std::array<std::uint8_t, 16> bytes {};

    for (std::size_t i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i)
        bytes[i] = (std::uint8_t) std::stoul (digits.substr (2 * i, 2), nullptr, 16);

#if defined(_WIN32)
    std::swap (bytes[0], bytes[3]);
    std::swap (bytes[1], bytes[2]);
    std::swap (bytes[4], bytes[5]);
    std::swap (bytes[6], bytes[7]);
#endif

    return bytes;
}

} // namespace murlane::test
