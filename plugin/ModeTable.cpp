/*
 * Maps a mode index to a settings record held as constant data, returned by reference. Indices 1
 * to 3 choose a column of modeColumns, and every other index, 0 and negatives included, gets the
 * neutral column.
 */
#include "ModeTable.h"

namespace murlane
{

namespace
{
    // Nine significant digits fix every single-precision value exactly.
    constexpr ModeSettings neutralSettings {
        20.0, 1.0f, { 1e-6f, 0.000123319987f, 0.707106769f, 0.292893231f, 1.0f }, { 0.0f, 10000.0f, 2.0f }, { 0.0f, 120.0f, 2.0f }, { 1.0f, 4.13278855e-07f, 1.26970932e-07f, 0.5f, 0.5f, 1.0f }
    };

    // Indexed by mode minus one, so column 0 is mode 1. Each column's fields follow ModeSettings:
    // high-pass cutoff and Q, then gate, high peak, low peak and compressor.
    constexpr ModeSettings modeColumns[3] {
        { // "Gentle"
          150.0,
          0.707f,
          { 0.000100000005f, 8.56584302e-06f, 0.866025388f, 0.133974612f, 1.0f },
          { 7.0f, 13000.0f, 2.0f },
          { 1.0f, 150.0f, 2.3f },
          { 0.015f, 0.000133602312f, 5.41131556e-07f, 1.0f, 0.0f, 25.0f } },
        { // "Medium"
          135.0,
          0.85f,
          { 0.000200000009f, 8.56584302e-06f, 0.948683262f, 0.0513167381f, 1.0f },
          { 12.0f, 15000.0f, 1.8f },
          { 1.5f, 120.0f, 2.3f },
          { 0.015f, 0.000208380865f, 1.59355532e-05f, 1.0f, 0.0f, 12.0f } },
        { // "Powerful"
          125.0,
          1.0f,
          { 0.00025f, 8.56584302e-06f, 1.0f, 0.0f, 1.0f },
          { 12.0f, 15000.0f, 1.8f },
          { 3.0f, 120.0f, 2.3f },
          { 0.015f, 0.000325013738f, 6.79150326e-05f, 1.0f, 0.0f, 9.0f } }
    };
}

const ModeSettings& settingsForMode (int modeIndex) noexcept
{
    // The range check keeps the array index in bounds: index 4 or -1 falls through to the neutral
    // column instead of reading past modeColumns.
    if (modeIndex >= 1 && modeIndex <= 3)
        return modeColumns[modeIndex - 1];

    return neutralSettings;
}

} // namespace murlane
