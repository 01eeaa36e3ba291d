#pragma once

// Triangular (TPDF) dither for 16-bit outputs: the sum of two independent
// uniform values of one step each, added before rounding, so that the
// rounding error is noise independent of the signal instead of distortion.
// The generator starts from the same seed for every file, so a file's output
// does not depend on what else was rendered (a batch and a single render give
// the same bytes).

#include <cstdint>

namespace murlane::render
{

class TpdfDither
{
public:
    static constexpr std::uint64_t fixedSeed = 0x6d75726c616e6531ULL;

    /** The next dither value, in steps: from -1 to 1, triangular. */
    double next() noexcept { return uniform() + uniform(); }

private:
    /** From -0.5 to 0.5 (xorshift64*, its top 32 bits). */
    double uniform() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto bits = (std::uint32_t) ((state * 0x2545F4914F6CDD1DULL) >> 32);
        return (double) bits / 4294967296.0 - 0.5;
    }

    std::uint64_t state = fixedSeed;
};

} // namespace murlane::render
