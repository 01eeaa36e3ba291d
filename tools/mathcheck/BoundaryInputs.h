#pragma once

// For each function, the inputs whose exact results came closest to a
// rounding boundary (a point halfway between two floats) in the full run of
// murlane-mathcheck, closest first; the CI subset checks them and their
// neighbours. Renew with: murlane-mathcheck --full --boundaries FILE.

#include <cstdint>
#include <vector>

namespace mathcheck::boundaryInputs
{
inline const std::vector<std::uint32_t> atan {};
inline const std::vector<std::uint32_t> sin {};
inline const std::vector<std::uint32_t> cos {};
inline const std::vector<std::uint32_t> exp10 {};
inline const std::vector<std::uint32_t> sinh {};
} // namespace mathcheck::boundaryInputs
