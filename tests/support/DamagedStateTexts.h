// Damaged forms of a state text as the LV2 plug-in and the standalone program
// store the settings block (JUCE's base64 text, "<size>.<characters>"): what a
// damaged project, preset or settings file may hold. Each must leave the mode
// as it was, and none may bring the program down.
#pragma once

#include "plugin/Base64Block.h"

#include <string>
#include <vector>

namespace murlane::test
{

struct DamagedStateText
{
    const char* what;
    std::string text;
    bool isLarge = false; // megabytes: for hosts that keep texts in memory only
};

/** Damaged texts made from an intact one. */
inline std::vector<DamagedStateText> damagedStateTexts (const std::string& intact)
{
    const auto point = intact.find ('.');
    const auto tooLarge = base64block::maxBytes + 1;

    return {
        { "a size of -1", "-1." },
        { "a size that reads as 2^32 - 1", "4294967295." + intact.substr (point + 1) },
        { "a size that reads as 2^33 - 1", "8589934591." + intact.substr (point + 1) },
        { "a size of 2 GB that the text cannot hold", "2000000000." + intact.substr (point + 1) },
        { "one character short", intact.substr (0, intact.size() - 1) },
        { "a size with a sign", "+" + intact },
        { "no size", intact.substr (point) },
        { "no point", intact.substr (point + 1) },
        { "empty", "" },
        { "a size beyond the largest block, with all its characters",
          std::to_string (tooLarge) + "." + std::string (base64block::charactersFor (tooLarge), 'A'),
          true },
    };
}

} // namespace murlane::test
