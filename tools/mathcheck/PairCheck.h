#pragma once

// The shapers' side-by-side forms (plugin/CorrectlyRoundedPairs.h) against
// the single functions, lane by lane.
//
// The two lanes compute independently, operation by operation; what couples
// them is the rounding test, which sends both lanes to the single functions
// when either lane cannot decide. So each input goes into each lane beside a
// partner whose own quick evaluation always decides: the input's quick path
// is then checked in both lanes, and where the input itself cannot decide,
// the partner's lane is checked on the careful path. For the arc tangent the
// partner lies on the other side of 1, so that the two lanes also take the
// two branches (atan t, and pi/2 - atan(1/t) for t > 1).

#include "MpfrReference.h"

#include "plugin/CorrectlyRoundedPairs.h"

#include <cmath>
#include <cstdint>

namespace mathcheck
{

struct PairForm
{
    void (*pair) (float&, float&); // or nullptr: the function has no pair form
    std::uint32_t lastMagnitude;   // the pair form's domain: |x| up to this pattern
    float partnerAtMostOne;        // the partner of inputs with |x| <= 1 (or NaN)
    float partnerAboveOne;         // the partner of inputs with |x| > 1
};

/** The same bits, except that any NaN equals any NaN. */
inline bool sameResult (float a, float b)
{
    return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b));
}

/** Both lanes of pair (x, partner) and pair (partner, x) equal the single results. */
inline bool pairMatches (const PairForm& form, float (*single) (float), float x, float singleOfX)
{
    const float partner = std::fabs (x) > 1.0f ? form.partnerAboveOne : form.partnerAtMostOne;
    const float singleOfPartner = single (partner);
    float a = x, b = partner;
    form.pair (a, b);
    float c = partner, d = x;
    form.pair (c, d);
    return sameResult (a, singleOfX) && sameResult (b, singleOfPartner) && sameResult (c, singleOfPartner)
        && sameResult (d, singleOfX);
}

/** True when every partner's quick evaluation decides (no careful path), as the check assumes. */
inline bool partnersDecideQuickly()
{
    using namespace murlane::crmath::detail;
    auto atanDecides = [] (float x) { return ! nearRoundingBoundary (atanQuick (std::fabs (x)), atanQuickMargin); };
    auto sinDecides = [] (float x) { return ! nearRoundingBoundary (sinQuick (static_cast<double> (x)), sinQuickMargin); };
    return atanDecides (-0.5f) && atanDecides (-2.0f) && sinDecides (-0.5f) && sinDecides (-1.25f);
}

/** The shapers' pair forms with their partners (those partnersDecideQuickly checks). */
inline const PairForm atanPairForm { murlane::crmath::atanPair, 0x7fffffffu, -2.0f, -0.5f };
inline const PairForm sinPairForm { murlane::crmath::sinPairWithinHalfPi, 0x3fc90fdbu, -1.25f, -0.5f };
inline const PairForm noPairForm { nullptr, 0u, 0.0f, 0.0f };

} // namespace mathcheck
