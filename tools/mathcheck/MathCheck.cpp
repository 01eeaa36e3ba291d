// Checks the chain's correctly rounded functions (plugin/CorrectlyRoundedMath.h)
// against MPFR, on all cores, and exits non-zero on the first mismatch.
//
//   murlane-mathcheck [--full | --ci] [--threads N] [--only NAME,...]
//                     [--keep-going] [--boundaries FILE]
//
// --full checks every float of each function's domain: atan, exp10 and sinh
// over all 2^32 bit patterns, sin and cos over |x| <= 4096 (NaN payloads
// included); and the tangent claim for every cut-off of the mode table at
// every integer rate from 1 kHz to 10 MHz plus pulled rates. --ci (the
// default) checks a fixed subset: special values, the ends of every binade,
// the inputs that came closest to a rounding boundary in the full run
// (BoundaryInputs.h) and a strided sweep. --boundaries writes, after a full
// run, the closest inputs of each function in the form of BoundaryInputs.h.
// The arc tangent and the sine also check, for every input they check, their
// pair forms (the shapers' two channels side by side) lane by lane against
// the single results (PairCheck.h).
//
// Odd and even functions: MPFR's rounding to nearest is symmetric, so the
// reference of -x is the negated (odd) or the same (even) reference of x; one
// MPFR evaluation checks both signs. On intervals where a function is
// monotonic, a run of inputs whose two ends round to the same float must all
// round to it: such runs are checked against that one value.

#include "BoundaryInputs.h"
#include "CiSubset.h"
#include "MpfrReference.h"
#include "PairCheck.h"
#include "TangentClaim.h"

#include "plugin/CorrectlyRoundedDesignMath.h"
#include "plugin/VoiceCells.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using mathcheck::bitsOf;
using mathcheck::floatFromBits;
using mathcheck::sameResult;

enum class Symmetry
{
    none,
    odd,
    even
};

struct FloatFunction
{
    const char* name;
    float (*ours) (float);
    const mathcheck::PairForm& pair; // the side-by-side form, where it has one
    mathcheck::MpfrFunction reference;
    Symmetry symmetry;
    std::uint32_t lastBits;     // the domain: bit patterns 0..lastBits (and their negatives)
    std::uint32_t monotoneUpTo; // the function is monotonic on patterns 0..monotoneUpTo
    const std::vector<std::uint32_t>* boundaryInputs;
};

int mpfrExp10 (mpfr_ptr y, mpfr_srcptr x, mpfr_rnd_t r) { return mpfr_exp10 (y, x, r); }

const std::vector<FloatFunction>& functions()
{
    static const std::vector<FloatFunction> list {
        { "atan", murlane::crmath::atan, mathcheck::atanPairForm, mpfr_atan, Symmetry::odd, 0x7fffffffu, 0x7f800000u, &mathcheck::boundaryInputs::atan },
        { "sin", murlane::crmath::sin, mathcheck::sinPairForm, mpfr_sin, Symmetry::odd, 0x45800000u, 0x3fc90fdau, &mathcheck::boundaryInputs::sin },
        { "cos", murlane::crmath::cos, mathcheck::noPairForm, mpfr_cos, Symmetry::even, 0x45800000u, 0x40490fdau, &mathcheck::boundaryInputs::cos },
        { "exp10", murlane::crmath::exp10, mathcheck::noPairForm, mpfrExp10, Symmetry::none, 0xffffffffu, 0x7f800000u, &mathcheck::boundaryInputs::exp10 },
        { "sinh", murlane::crmath::sinh, mathcheck::noPairForm, mpfr_sinh, Symmetry::odd, 0x7fffffffu, 0x7f800000u, &mathcheck::boundaryInputs::sinh },
    };
    return list;
}

//==============================================================================
struct Options
{
    bool full = false;
    bool keepGoing = false;
    unsigned threads = 0;
    std::vector<std::string> only;
    std::string boundariesFile;
};

constexpr int closestKept = 12;

struct Closest
{
    std::uint64_t distance;
    std::uint32_t input;
};

/** Shared state of one function's run. */
struct Run
{
    const FloatFunction& function;
    const Options& options;
    std::atomic<std::uint64_t> checked { 0 };
    std::atomic<std::uint64_t> mismatches { 0 };
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::vector<Closest> closest;

    Run (const FloatFunction& f, const Options& o) : function (f), options (o) {}

    void reportMismatch (std::uint32_t inputBits, float ours, float expected)
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++mismatches;
        std::printf ("MISMATCH %s(%a) [0x%08x]: got %a [0x%08x], correctly rounded %a [0x%08x]\n", function.name,
                     (double) floatFromBits (inputBits), inputBits, (double) ours, bitsOf (ours), (double) expected, bitsOf (expected));
        std::fflush (stdout);

        if (! options.keepGoing)
            stop = true;
    }

    void mergeClosest (const std::vector<Closest>& local)
    {
        std::lock_guard<std::mutex> lock (mutex);
        closest.insert (closest.end(), local.begin(), local.end());
        std::sort (closest.begin(), closest.end(), [] (const Closest& a, const Closest& b) { return a.distance < b.distance; });

        if (closest.size() > closestKept)
            closest.resize (closestKept);
    }
};

/** One worker's view: checks single inputs (both signs where symmetric) and monotone runs. */
class Checker
{
public:
    explicit Checker (Run& run) : run (run), f (run.function) {}

    ~Checker() { run.mergeClosest (closest); }

    /** Checks the input with these bits (of either sign) against MPFR. */
    void checkOne (std::uint32_t bits)
    {
        const std::uint32_t magnitude = bits & 0x7fffffffu;
        const bool negative = (bits & 0x80000000u) != 0;

        if (f.symmetry != Symmetry::none && negative)
        {
            checkMagnitude (magnitude); // covers both signs
            return;
        }

        if (f.symmetry != Symmetry::none)
        {
            checkMagnitude (magnitude);
            return;
        }

        checkPlain (bits);
    }

    /** Checks every pattern in [first, last] of one sign (bit 31 equal in both). */
    void checkRange (std::uint32_t first, std::uint32_t last)
    {
        const bool negative = (first & 0x80000000u) != 0;
        const std::uint32_t lowMagnitude = first & 0x7fffffffu, highMagnitude = last & 0x7fffffffu;
        constexpr std::uint32_t runLength = 4096;

        for (std::uint64_t m = lowMagnitude; m <= highMagnitude && ! run.stop; m += runLength)
        {
            const auto runFirst = static_cast<std::uint32_t> (m);
            const auto runLast = static_cast<std::uint32_t> (std::min<std::uint64_t> (m + runLength - 1, highMagnitude));
            const std::uint32_t sign = negative ? 0x80000000u : 0u;

            if (f.symmetry != Symmetry::none && negative)
                return; // the positive pass checked these

            if (runLast <= f.monotoneUpTo && tryConstantRun (sign, runFirst, runLast))
                continue;

            for (std::uint32_t i = runFirst;; ++i)
            {
                if (f.symmetry != Symmetry::none)
                    checkMagnitude (i);
                else
                    checkPlain (sign | i);

                if (i == runLast)
                    break;
            }
        }
    }

private:
    static bool isNanBits (std::uint32_t magnitude) { return magnitude > 0x7f800000u; }

    float reference (float x)
    {
        std::uint64_t distance;
        const float r = mpfr.evaluate (f.reference, x, distance);

        if (distance != mathcheck::Reference::exactOrFar)
            noteDistance (bitsOf (x), distance);

        return r;
    }

    void noteDistance (std::uint32_t input, std::uint64_t distance)
    {
        if (closest.size() < closestKept || distance < closest.back().distance)
        {
            closest.push_back ({ distance, input });
            std::sort (closest.begin(), closest.end(), [] (const Closest& a, const Closest& b) { return a.distance < b.distance; });

            if (closest.size() > closestKept)
                closest.pop_back();
        }
    }

    void compare (std::uint32_t inputBits, float expected)
    {
        run.checked++;
        const float ours = f.ours (floatFromBits (inputBits));

        if (! sameResult (ours, expected))
            run.reportMismatch (inputBits, ours, expected);

        // The pair form: each lane as the single result (PairCheck.h).
        if (f.pair.pair != nullptr && (inputBits & 0x7fffffffu) <= f.pair.lastMagnitude
            && ! mathcheck::pairMatches (f.pair, f.ours, floatFromBits (inputBits), ours))
        {
            std::lock_guard<std::mutex> lock (run.mutex);
            std::printf ("MISMATCH %s pair form with 0x%08x in either lane differs from the single results\n", f.name, inputBits);
            run.mismatches++;
            run.stop = ! run.options.keepGoing;
        }
    }

    void checkPlain (std::uint32_t bits)
    {
        if (isNanBits (bits & 0x7fffffffu))
            return compare (bits, floatFromBits (0x7fc00000u));

        compare (bits, reference (floatFromBits (bits)));
    }

    void checkMagnitude (std::uint32_t magnitude)
    {
        const std::uint32_t negativeBits = magnitude | 0x80000000u;

        if (isNanBits (magnitude))
        {
            compare (magnitude, floatFromBits (0x7fc00000u));
            compare (negativeBits, floatFromBits (0x7fc00000u));
            return;
        }

        const float expected = reference (floatFromBits (magnitude));
        compare (magnitude, expected);
        compare (negativeBits, f.symmetry == Symmetry::odd ? -expected : expected);
    }

    /** A monotone run whose ends round alike: every input must give that float. */
    bool tryConstantRun (std::uint32_t sign, std::uint32_t first, std::uint32_t last)
    {
        if (isNanBits (last))
            return false;

        std::uint64_t unused;
        const float a = mpfr.evaluate (f.reference, floatFromBits (sign | first), unused);
        const float b = mpfr.evaluate (f.reference, floatFromBits (sign | last), unused);

        if (bitsOf (a) != bitsOf (b))
            return false;

        for (std::uint32_t i = first;; ++i)
        {
            compare (sign | i, a);

            if (f.symmetry != Symmetry::none)
                compare (i | 0x80000000u, f.symmetry == Symmetry::odd ? -a : a);

            if (i == last)
                break;
        }

        return true;
    }

    Run& run;
    const FloatFunction& f;
    mathcheck::Reference mpfr;
    std::vector<Closest> closest;
};

unsigned threadCount (const Options& options)
{
    if (options.threads > 0)
        return options.threads;

    return std::max (1u, std::thread::hardware_concurrency());
}

/** Runs `work(checker, index)` for index 0..count-1 on all threads. */
template <typename Work>
void parallelFor (Run& run, std::uint64_t count, Work work)
{
    std::atomic<std::uint64_t> next { 0 };
    std::vector<std::thread> threads;

    for (unsigned t = 0; t < threadCount (run.options); ++t)
    {
        threads.emplace_back ([&] {
            Checker checker (run);

            for (std::uint64_t i = next++; i < count && ! run.stop; i = next++)
                work (checker, i);
        });
    }

    for (auto& thread : threads)
        thread.join();
}

//==============================================================================
/** Checks one function; returns true when every result matched. */
bool checkFunction (const FloatFunction& f, const Options& options, std::FILE* boundaries)
{
    Run run (f, options);
    const auto start = std::chrono::steady_clock::now();

    if (options.full)
    {
        // Chunks of 2^20 patterns of one sign; the symmetric functions only walk the positive half.
        const std::uint64_t chunk = 1u << 20;
        const std::uint64_t positiveEnd = std::uint64_t { f.lastBits & 0x7fffffffu } + 1;
        const std::uint64_t positiveChunks = (positiveEnd + chunk - 1) / chunk;
        const std::uint64_t total = f.symmetry == Symmetry::none && f.lastBits == 0xffffffffu ? 2 * positiveChunks : positiveChunks;

        parallelFor (run, total, [&] (Checker& checker, std::uint64_t index) {
            const std::uint32_t sign = index >= positiveChunks ? 0x80000000u : 0u;
            const std::uint64_t first = (index % positiveChunks) * chunk;
            const std::uint64_t last = std::min (first + chunk, positiveEnd) - 1;
            checker.checkRange (sign | static_cast<std::uint32_t> (first), sign | static_cast<std::uint32_t> (last));
        });

        // A domain that stops short of the infinities: check the outside answer (NaN) at a few points.
        if (f.lastBits < 0x7f800000u)
        {
            for (std::uint32_t bits : { f.lastBits + 1, f.lastBits + 1000, 0x7f7fffffu, 0x7f800000u })
            {
                for (std::uint32_t sign : { 0u, 0x80000000u })
                {
                    run.checked++;

                    if (! std::isnan (f.ours (floatFromBits (sign | bits))))
                        run.reportMismatch (sign | bits, f.ours (floatFromBits (sign | bits)), floatFromBits (0x7fc00000u));
                }
            }
        }
    }
    else
    {
        const auto inputs = mathcheck::ciInputs (f.lastBits, f.symmetry != Symmetry::none, *f.boundaryInputs);
        const std::uint64_t batch = 4096;
        parallelFor (run, (inputs.size() + batch - 1) / batch, [&] (Checker& checker, std::uint64_t index) {
            for (std::uint64_t i = index * batch; i < std::min<std::uint64_t> (inputs.size(), (index + 1) * batch); ++i)
                checker.checkOne (inputs[i]);
        });
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%-6s %12llu inputs checked, %llu mismatches, %.1f s\n", f.name,
                 (unsigned long long) run.checked.load(), (unsigned long long) run.mismatches.load(), seconds);

    if (! run.closest.empty())
    {
        std::printf ("       closest to a rounding boundary: %a (0x%08x), %.3g ulp away\n", (double) floatFromBits (run.closest[0].input),
                     run.closest[0].input, (double) run.closest[0].distance / 1099511627776.0);
    }

    if (boundaries != nullptr)
    {
        std::fprintf (boundaries, "    inline const std::vector<std::uint32_t> %s {", f.name);

        for (size_t i = 0; i < run.closest.size(); ++i)
            std::fprintf (boundaries, "%s0x%08xu", i == 0 ? " " : ", ", run.closest[i].input);

        std::fprintf (boundaries, " };\n");
    }

    std::fflush (stdout);
    return run.mismatches == 0;
}

bool wanted (const Options& options, const char* name)
{
    return options.only.empty() || std::find (options.only.begin(), options.only.end(), name) != options.only.end();
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--full")
            options.full = true;
        else if (arg == "--ci")
            options.full = false;
        else if (arg == "--keep-going")
            options.keepGoing = true;
        else if (arg == "--threads" && i + 1 < argc)
            options.threads = (unsigned) std::strtoul (argv[++i], nullptr, 10);
        else if (arg == "--boundaries" && i + 1 < argc)
            options.boundariesFile = argv[++i];
        else if (arg == "--only" && i + 1 < argc)
        {
            std::string list = argv[++i];

            for (size_t p = 0; p != std::string::npos;)
            {
                const size_t comma = list.find (',', p);
                options.only.push_back (list.substr (p, comma == std::string::npos ? comma : comma - p));
                p = comma == std::string::npos ? comma : comma + 1;
            }
        }
        else
        {
            std::fprintf (stderr, "usage: %s [--full | --ci] [--threads N] [--only atan,sin,cos,exp10,sinh,tan] [--keep-going] [--boundaries FILE]\n", argv[0]);
            return 2;
        }
    }

    if (! mathcheck::partnersDecideQuickly())
    {
        std::fprintf (stderr, "%s: a pair form's partner input does not decide on the quick path; choose another\n", argv[0]);
        return 2;
    }

    std::printf ("%s check on %u threads against MPFR %s\n", options.full ? "Full" : "CI subset", threadCount (options), mpfr_get_version());

    std::FILE* boundaries = options.boundariesFile.empty() ? nullptr : std::fopen (options.boundariesFile.c_str(), "w");
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();

    for (const auto& f : functions())
    {
        if (wanted (options, f.name))
            ok = checkFunction (f, options, boundaries) && ok;

        if (! ok && ! options.keepGoing)
            break;
    }

    if (ok && wanted (options, "tan"))
        ok = mathcheck::checkTangentClaim (options.full, threadCount (options));

    if (boundaries != nullptr)
        std::fclose (boundaries);

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%s in %.1f s\n", ok ? "All results correctly rounded" : "FAILED", seconds);
    return ok ? 0 : 1;
}
