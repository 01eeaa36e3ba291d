#pragma once

// Decimal text of a number with a fixed count of decimals, the same whatever
// the C locale ("-16.0", never "-16,0"). -0.0 is written "0.0".

#include <string>

namespace murlane::loudness
{

/** e.g. fixedText (-15.96, 1) == "-16.0"; "inf", "-inf" or "nan" for those. */
std::string fixedText (double value, int decimals);

/** With a sign in front of positive values: "+3.5", "-2.0", "0.0". */
std::string signedText (double value, int decimals);

} // namespace murlane::loudness
