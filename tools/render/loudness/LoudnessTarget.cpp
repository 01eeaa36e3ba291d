/*
 * Turns text into a loudness target or a true-peak ceiling. Names are looked up in namedTargets
 * first; otherwise the whole text must be a plain decimal number within the allowed range.
 * loudnessTargetNames lists the same table in the same order.
 */
#include "LoudnessTarget.h"

#include <charconv>
#include <cmath>

namespace murlane::loudness
{

namespace
{

    struct NamedTarget
    {
        const char* name;
        double stereoLufs;
        double monoLufs;
    };

    constexpr NamedTarget namedTargets[] = {
        { "podcast", -16.0, -19.0 },
        { "broadcast", -23.0, -23.0 },
        { "streaming", -14.0, -14.0 },
    };

    /** The whole text as a decimal number, or nothing. */
    std::optional<double> parseNumber (std::string_view text)
    {
        // from_chars does not accept a leading plus, so it is dropped here. "+-5" keeps its plus
        // and then fails.
        if (text.size() > 1 && text.front() == '+' && text[1] != '-')
            text.remove_prefix (1);

        double value = 0.0;
        const auto* end = text.data() + text.size();
        // With chars_format::fixed, exponent forms such as "1e1" are rejected; the ptr != end
        // check below rejects trailing text such as "-16 ".
        const auto [ptr, error] = std::from_chars (text.data(), end, value, std::chars_format::fixed);

        if (text.empty() || error != std::errc() || ptr != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

} // namespace

std::optional<LoudnessTarget> parseLoudnessTarget (std::string_view text)
{
    for (const auto& named : namedTargets)
        if (text == named.name)
            return LoudnessTarget { named.name, named.stereoLufs, named.monoLufs };

    // A number gives an unnamed target whose mono and stereo figures are the same.
    if (const auto number = parseNumber (text); number.has_value() && *number >= lowestLoudnessTarget && *number <= 0.0)
        return LoudnessTarget { {}, *number, *number };

    return std::nullopt;
}

std::optional<double> parseTruePeakCeiling (std::string_view text)
{
    if (const auto number = parseNumber (text); number.has_value() && *number >= -30.0 && *number <= 0.0)
        return number;

    return std::nullopt;
}

std::string loudnessTargetNames()
{
    std::string names;

    for (const auto& named : namedTargets)
        names += (names.empty() ? "" : ", ") + std::string (named.name);

    return names;
}

} // namespace murlane::loudness
