#pragma once

namespace mathcheck
{

/**
    Checks that the high-pass design's single-precision coefficients from the
    project's tangent equal those from the correctly rounded tangent, for every
    cut-off of the mode table: at every integer rate from 1 kHz to 10 MHz (with
    `full`; else every 997th), the usual rates pulled by 1000/1001 and
    1001/1000, and rates up to 10 GHz in steps of 0.07%. Prints the counts;
    returns true when no coefficient differs.
*/
bool checkTangentClaim (bool full, unsigned threadCount);

} // namespace mathcheck
