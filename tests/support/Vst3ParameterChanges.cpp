/*
 * Implements the parameter changes the host hands to a process call. ParameterChanges holds one
 * ParamValueQueue per added parameter, and each queue reports a single point at sample offset 0.
 * Each answers queryInterface with itself only for its own interface and FUnknown.
 */
#include "support/Vst3ParameterChanges.h"

#include <cstring>

namespace murlane::test
{

using namespace Steinberg;

namespace
{
    bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }
}

ParamValueQueue::ParamValueQueue (Vst::ParamID idToUse, double valueToUse) : id (idToUse), value (valueToUse) {}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** object)
{
    if (sameId (iid, FUnknown_iid) || sameId (iid, Vst::IParamValueQueue_iid))
    {
        *object = this;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue)
{
    // Only index 0 exists, matching getPointCount's 1; any other index, negative ones included,
    // gets kResultFalse and leaves the outputs untouched.
    if (index != 0)
        return kResultFalse;

    sampleOffset = 0;
    pointValue = value;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** object)
{
    if (sameId (iid, FUnknown_iid) || sameId (iid, Vst::IParameterChanges_iid))
    {
        *object = this;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // The returned pointer points into the vector, so it stays valid only until a later add
    // reallocates it.
    return index >= 0 && index < (int32) queues.size() ? &queues[(std::size_t) index] : nullptr;
}

} // namespace murlane::test
