#pragma once

#include <cstdint>
#include <vector>

namespace mathcheck
{

/**
    The fixed subset a CI run checks of a function's domain (the bit patterns
    0..lastBits and, for a symmetric function, their negatives): special
    values, the three floats at each end of every binade, the boundary inputs
    of the full run with their neighbours, and every 211th pattern. For a
    symmetric (odd or even) function the sweep covers the magnitudes only: a
    check of x also checks -x.
*/
std::vector<std::uint32_t> ciInputs (std::uint32_t lastBits, bool symmetric, const std::vector<std::uint32_t>& boundaryInputs);

} // namespace mathcheck
