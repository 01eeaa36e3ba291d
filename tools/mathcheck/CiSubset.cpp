// The fixed subset of inputs that CI checks (murlane-mathcheck --ci).

#include "CiSubset.h"

namespace mathcheck
{

// Builds the CI input list by passing every candidate through one magnitude filter: special
// patterns with both signs, the three lowest and highest patterns of each exponent, each boundary
// input with its neighbours in both signs, then a sweep from 7 in steps of 211. Duplicates are
// kept.
std::vector<std::uint32_t> ciInputs (std::uint32_t lastBits, bool symmetric, const std::vector<std::uint32_t>& boundaryInputs)
{
    std::vector<std::uint32_t> inputs;
    const std::uint32_t lastMagnitude = lastBits & 0x7fffffffu;

    auto add = [&] (std::uint32_t bits) {
        // Only the magnitude is compared, so a negative pattern passes whenever its positive twin
        // does; with lastBits 0xffffffff every pattern passes.
        if ((bits & 0x7fffffffu) <= lastMagnitude)
            inputs.push_back (bits);
    };

    for (std::uint32_t special : { 0x00000000u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x3f800000u, 0x7f7fffffu,
                                   0x7f800000u, 0x7fc00000u, 0x7f800001u, 0x7fffffffu, 0x3fc90fdbu, 0x3fc90fdau,
                                   0x40490fdbu, 0x42c80000u, 0x45800000u, 0x457fffffu })
    {
        add (special);
        add (special | 0x80000000u);
    }

    for (std::uint32_t exponent = 0; exponent < 256; ++exponent)
    {
        const std::uint32_t start = exponent << 23, end = start + 0x7fffffu;

        for (std::uint32_t d = 0; d < 3; ++d)
        {
            for (std::uint32_t sign : { 0u, 0x80000000u })
            {
                add (sign | (start + d));
                add (sign | (end - d));
            }
        }
    }

    for (std::uint32_t bits : boundaryInputs)
    {
        // Visits bits-1, bits and bits+1; unsigned wraparound makes this work for 0 too.
        for (std::uint32_t neighbour = bits - 1; neighbour != bits + 2; ++neighbour)
        {
            add (neighbour);
            add (neighbour ^ 0x80000000u);
        }
    }

    constexpr std::uint32_t stride = 211; // prime: the sweep meets every residue of the mantissa's low bits
    // Widened to 64 bits so that lastBits 0xffffffff plus one does not wrap to zero and skip the
    // sweep.
    const std::uint64_t end = symmetric ? std::uint64_t { lastMagnitude } + 1 : std::uint64_t { lastBits } + 1;

    for (std::uint64_t bits = 7; bits < end; bits += stride)
        add (static_cast<std::uint32_t> (bits));

    return inputs;
}

} // namespace mathcheck
