// The sound through both plug-in files: the fixed test programme in every
// mode at 44.1, 48 and 96 kHz, with a mode change, hashed over every output
// bit and compared with the hashes pinned for the processor; and "bypass" on
// input within the input limits, which must come out unchanged whatever the
// chain computes. The plug-ins are driven as hosts drive them: the VST3
// through process calls with a parameter change at a block's start, the VST2
// through setParameter between processReplacing calls.

#include "support/FixedSignals.h"
#include "support/OutputHash.h"
#include "support/PinnedRenderHashes.h"
#include "support/PluginChecks.h"
#include "support/Vst2Host.h"
#include "support/Vst3Host.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <functional>

namespace murlane::test
{

namespace
{
    /** One block through a plug-in file: left in, right in, left out, right
        out, frames, and the mode value to set before the block (negative: none). */
    using BlockProcessor = std::function<bool (float*, float*, float*, float*, int, float)>;

    /** The programme without its segment beyond the input limits. */
    void makeInRangeProgramme (std::uint32_t rate, std::vector<float>& left, std::vector<float>& right)
    {
        fixedsignals::Programme programme (rate);
        left.clear();
        right.clear();

        for (const auto& segment : fixedsignals::programmeSegments())
        {
            for (int i = 0; i < segment.frames; ++i)
            {
                float l = 0.0f, r = 0.0f;
                programme.next (segment.kind, i, l, r);

                if (segment.kind != fixedsignals::Segment::beyondLimits)
                {
                    left.push_back (l);
                    right.push_back (r);
                }
            }
        }
    }

    /** Stereo input and the mode schedule of a case: the first mode before the
        first block, the second before block pinned::changeBlock. */
    struct Render
    {
        const pinned::ProcessorCase& c;
        const std::vector<float>& left;
        const std::vector<float>& right;
    };

    /** Feeds the input in pinned::blockSize blocks (the last one shorter) and hashes the output. */
    bool renderProgramme (const Render& r, const BlockProcessor& process, std::uint64_t& hashValue)
    {
        std::vector<float> inL (pinned::blockSize), inR (pinned::blockSize), outL (pinned::blockSize), outR (pinned::blockSize);
        outputhash::OutputHash hash;
        int block = 0;

        for (std::size_t start = 0; start < r.left.size(); start += pinned::blockSize, ++block)
        {
            const auto n = std::min<std::size_t> (pinned::blockSize, r.left.size() - start);
            std::copy_n (r.left.begin() + (std::ptrdiff_t) start, n, inL.begin());
            std::copy_n (r.right.begin() + (std::ptrdiff_t) start, n, inR.begin());

            float change = -1.0f;

            if (block == 0)
                change = pinned::modes[r.c.firstMode].value;
            else if (block == pinned::changeBlock)
                change = pinned::modes[r.c.secondMode].value;

            if (! process (inL.data(), inR.data(), outL.data(), outR.data(), (int) n, change))
                return false;

            hash.addInterleaved (outL.data(), outR.data(), n);
        }

        hashValue = hash.value;
        return true;
    }

    bool renderVst3 (const Vst3Module& module, const Render& r, std::uint64_t& hash)
    {
        Vst3Host host (module, module.findClass (kVstAudioEffectClass));
        const auto modeId = host.isOpen() ? host.findParameter ("Mode") : -1;

        if (modeId < 0 || ! host.startProcessing ((double) r.c.rate, pinned::blockSize))
            return false;

        return renderProgramme (
            r,
            [&] (float* inL, float* inR, float* outL, float* outR, int n, float change) {
                float* in[] { inL, inR };
                float* out[] { outL, outR };
                std::vector<Vst3Host::ParameterChange> changes;

                if (change >= 0.0f)
                    changes.push_back ({ (Steinberg::Vst::ParamID) modeId, (double) change });

                return host.process (in, out, n, changes);
            },
            hash);
    }

    bool renderVst2 (const std::string& path, const Render& r, std::uint64_t& hash)
    {
        Vst2Host host (path);

        if (! host.isOpen())
            return false;

        host.setSampleRate ((double) r.c.rate);
        host.setBlockSize (pinned::blockSize);
        host.resume();

        return renderProgramme (
            r,
            [&] (float* inL, float* inR, float* outL, float* outR, int n, float change) {
                if (change >= 0.0f)
                    host.setParameter (0, change);

                float* in[] { inL, inR };
                float* out[] { outL, outR };
                host.processReplacing (in, out, n);
                return true;
            },
            hash);
    }
    /** The input through a fresh VST3 instance in "Powerful" at 48 kHz, in
        pinned::blockSize blocks: one channel on a mono layout, or the same
        channel on both sides of a stereo one; the first output channel. */
    bool renderVst3Channel (const Vst3Module& module, const std::vector<float>& input, bool mono, std::vector<float>& output)
    {
        Vst3Host host (module, module.findClass (kVstAudioEffectClass));
        const auto modeId = host.isOpen() ? host.findParameter ("Mode") : -1;

        if (modeId < 0 || ! host.startProcessing (48000.0, pinned::blockSize, mono ? 1 : 2))
            return false;

        std::vector<float> in (pinned::blockSize), left (pinned::blockSize), right (pinned::blockSize);
        output.clear();

        for (std::size_t start = 0; start < input.size(); start += pinned::blockSize)
        {
            const auto n = std::min<std::size_t> (pinned::blockSize, input.size() - start);
            std::copy_n (input.begin() + (std::ptrdiff_t) start, n, in.begin());
            float* ins[] { in.data(), in.data() };
            float* outs[] { left.data(), right.data() };
            std::vector<Vst3Host::ParameterChange> changes;

            if (start == 0)
                changes.push_back ({ (Steinberg::Vst::ParamID) modeId, (double) pinned::modes[3].value });

            if (! host.process (ins, outs, (int) n, changes))
                return false;

            output.insert (output.end(), left.begin(), left.begin() + (std::ptrdiff_t) n);
        }

        return true;
    }
} // namespace

void checkMonoSound (Checks& checks, const std::string& vst3)
{
    const Vst3Module module (vst3);

    if (! checks.expect (module.isOpen(), "the VST3 file loads", module.getError()))
        return;

    // Within the input limits (beyond them the two sides are limited differently).
    std::vector<float> left, right, mono, stereo;
    makeInRangeProgramme (48000, left, right);
    checks.expect (renderVst3Channel (module, left, true, mono), "VST3, a mono track renders");
    checks.expect (renderVst3Channel (module, left, false, stereo), "VST3, a stereo track renders");
    checks.expect (mono.size() == left.size() && mono == stereo,
                   "VST3, \"Powerful\" at 48 kHz: a mono track sounds as the left side of a stereo one with the channel on both sides");
    checks.expect (mono != left, "VST3, \"Powerful\" at 48 kHz: the mono track is processed");
}

void checkBypassSound (Checks& checks, const std::string& vst3, const std::string& vst2)
{
    const Vst3Module module (vst3);
    checks.expect (module.isOpen(), "the VST3 file loads", module.getError());

    for (const std::uint32_t rate : { 44100u, 48000u, 96000u })
    {
        const pinned::ProcessorCase bypassed { rate, 0, 0, 0 };
        std::vector<float> left, right;
        makeInRangeProgramme (rate, left, right);
        outputhash::OutputHash input;
        input.addInterleaved (left.data(), right.data(), left.size());

        const Render render { bypassed, left, right };
        std::uint64_t hash3 = 0, hash2 = 0;
        const auto what = std::to_string (rate) + " Hz, bypass: the output is the input, bit for bit";
        checks.expect (module.isOpen() && renderVst3 (module, render, hash3) && hash3 == input.value, "VST3, " + what);
        checks.expect (renderVst2 (vst2, render, hash2) && hash2 == input.value, "VST2, " + what);
    }
}

void checkPinnedSound (Checks& checks, const std::string& vst3, const std::string& vst2)
{
    const Vst3Module module (vst3);
    checks.expect (module.isOpen(), "the VST3 file loads", module.getError());

    for (const auto& c : pinned::processorCases)
    {
        char what[128];
        std::snprintf (what, sizeof what, "%u Hz, %s then %s", c.rate, pinned::modes[c.firstMode].name, pinned::modes[c.secondMode].name);

        std::vector<float> left, right;
        fixedsignals::Programme::make (c.rate, left, right);
        const Render render { c, left, right };

        std::uint64_t hash3 = 0, hash2 = 0;
        const bool rendered3 = module.isOpen() && renderVst3 (module, render, hash3);
        const bool rendered2 = renderVst2 (vst2, render, hash2);

        checks.expect (c.hash != 0, std::string (what) + ": a hash is pinned for it");

        // A failure shows the row as the pinned table writes it, for finding a difference.
        char row[160];
        std::snprintf (row, sizeof row, "got { %u, %d, %d, 0x%016" PRIx64 "ull }", c.rate, c.firstMode, c.secondMode, hash3);
        checks.expect (rendered3 && hash3 == c.hash, std::string ("VST3, ") + what + ": every output bit as pinned", row);
        std::snprintf (row, sizeof row, "got { %u, %d, %d, 0x%016" PRIx64 "ull }", c.rate, c.firstMode, c.secondMode, hash2);
        checks.expect (rendered2 && hash2 == c.hash, std::string ("VST2, ") + what + ": every output bit as pinned", row);
    }
}

} // namespace murlane::test
