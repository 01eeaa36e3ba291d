/*
 * Writes numbers as fixed-point text with std::to_chars, which does not depend on the locale;
 * signedText builds on fixedText.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace murlane::loudness
{

std::string fixedText (double value, int decimals)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value > 0 ? "inf" : "-inf";

    char text[400]; // the largest double has 309 digits
    auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    // For example, -0.004 with 2 decimals gives "-0.00", which the next step writes as "0.00".
    std::string written (text, result.ptr);

    // Values that round to zero lose their minus sign.
    if (written.front() == '-' && written.find_first_not_of ("-0.") == std::string::npos)
        written.erase (0, 1);

    return written;
}

std::string signedText (double value, int decimals)
{
    auto text = fixedText (value, decimals);
    // Text counts as positive when it has a non-zero character and no minus sign. "0.00" and "nan"
    // stay unsigned, while "inf" becomes "+inf".
    const bool positive = text.front() != '-' && text.find_first_not_of ("0.") != std::string::npos && text != "nan";
    return positive ? "+" + text : text;
}

} // namespace murlane::loudness
