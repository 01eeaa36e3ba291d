#pragma once

// The parameter changes a VST3 host hands to a process call: for each
// parameter one point, at the block's first sample. Owned by the host, on its
// stack; the reference counts are not used.

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <vector>

namespace murlane::test
{

/** The changes of one parameter within a block. */
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    ParamValueQueue (Steinberg::Vst::ParamID id, double value);
    virtual ~ParamValueQueue() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& pointValue) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    double value;
};

/** The host's parameter changes for one block. */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges() = default;
    virtual ~ParameterChanges() = default;

    /** A change of this parameter to this value at the block's first sample. */
    void add (Steinberg::Vst::ParamID id, double value) { queues.emplace_back (id, value); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

private:
    std::vector<ParamValueQueue> queues;
};

} // namespace murlane::test
