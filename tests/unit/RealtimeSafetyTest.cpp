// Proof that processBlock neither allocates nor takes a lock.
//
// This program replaces the global allocation functions (operator new and
// delete in every form, malloc and its relatives) with counting versions and
// interposes the pthread lock calls. Counting happens only on a thread whose
// "armed" flag is set, and the tests arm it around processBlock alone.
//
// Not counted on purpose: JUCE's SpinLock, which IIRFilter::setCoefficients
// takes during a recalculation; uncontended it is one atomic exchange, with
// no call into the system.
#include "ProcessorHarness.h"
#include "denoise/NoiseReduction.h"
#include "plugin/standalone/StandaloneProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>

// Exports these C entry points with default visibility so that calls from shared libraries, such
// as strdup inside libc, bind to them before the libraries' own definitions.
#define MURLANE_INTERPOSE extern "C" __attribute__ ((visibility ("default")))
// The replacement operators keep their C++ linkage and only need exporting.
#define MURLANE_REPLACE __attribute__ ((visibility ("default")))

extern "C"
{
    // glibc's internal allocator entry points; forwarding to these instead of malloc keeps the
    // counting versions from calling themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{

// Constant-initialised and trivially destructible, so reading them never
// calls into the runtime, which matters inside malloc.
thread_local bool armed = false;
// Per-thread counters, so work done on other threads never reaches a test's counts.
thread_local long allocations = 0;
thread_local long deallocations = 0;
thread_local long lockCalls = 0;

inline void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}
inline void countDeallocation() noexcept
{
    if (armed)
        ++deallocations;
}
inline void countLock() noexcept
{
    if (armed)
        ++lockCalls;
}

// Size 0 is raised to 1 so operator new returns a distinct non-null block; a null result becomes
// std::bad_alloc, as the throwing forms require.
void* allocateOrThrow (size_t size)
{
    countAllocation();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// As allocateOrThrow, with the requested alignment passed to memalign as a number.
void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    countAllocation();

    if (auto* p = __libc_memalign (static_cast<size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Null is neither counted nor passed on, since free and delete do nothing for null.
void release (void* p) noexcept
{
    if (p != nullptr)
    {
        countDeallocation();
        __libc_free (p);
    }
}

/** The next definition of a libc function, looked up once. */
template <typename Fn>
Fn nextDefinition (std::atomic<Fn>& cache, const char* name) noexcept
{
    // RTLD_NEXT finds the definition that comes after this program's, in the system library. Two
    // threads racing on the first call both look it up and store the same pointer, so the cache
    // needs no lock.
    auto fn = cache.load (std::memory_order_acquire);

    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }

    return fn;
}

using MutexFn = int (*) (pthread_mutex_t*);
using MutexTimedFn = int (*) (pthread_mutex_t*, const struct timespec*);
using RwlockFn = int (*) (pthread_rwlock_t*);
using RwlockTimedFn = int (*) (pthread_rwlock_t*, const struct timespec*);

// One cached pointer per interposed lock function, filled on its first call.
std::atomic<MutexFn> realMutexLock { nullptr }, realMutexTrylock { nullptr };
std::atomic<MutexTimedFn> realMutexTimedlock { nullptr };
std::atomic<RwlockFn> realRdlock { nullptr }, realWrlock { nullptr }, realTryrdlock { nullptr }, realTrywrlock { nullptr };
std::atomic<RwlockTimedFn> realTimedrdlock { nullptr }, realTimedwrlock { nullptr };

} // namespace

//==============================================================================
MURLANE_INTERPOSE void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}
MURLANE_INTERPOSE void* calloc (size_t count, size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}
MURLANE_INTERPOSE void* realloc (void* p, size_t size)
{
    // Every realloc call counts as one allocation, whether it grows, shrinks or frees.
    countAllocation();
    return __libc_realloc (p, size);
}
MURLANE_INTERPOSE void free (void* p) { release (p); }
MURLANE_INTERPOSE void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}
// Forwarded to memalign, which takes the same alignment and size.
MURLANE_INTERPOSE void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

MURLANE_INTERPOSE int posix_memalign (void** result, size_t alignment, size_t size)
{
    countAllocation();

    // Counted before checking, so a refused call still counts; the alignment must be a power of
    // two and at least a pointer's size, so 4 is refused where pointers are 8 bytes. On failure
    // *result is left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

// The four throwing forms and the nothrow ones below all go through the two helpers, so every form
// counts once per call.
MURLANE_REPLACE void* operator new (size_t size) { return allocateOrThrow (size); }
MURLANE_REPLACE void* operator new[] (size_t size) { return allocateOrThrow (size); }
MURLANE_REPLACE void* operator new (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
MURLANE_REPLACE void* operator new[] (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// The nothrow forms turn the helper's std::bad_alloc into nullptr.
MURLANE_REPLACE void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

MURLANE_REPLACE void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

MURLANE_REPLACE void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}

MURLANE_REPLACE void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Every delete form ends in release; size and alignment are ignored because __libc_free needs only
// the pointer.
MURLANE_REPLACE void operator delete (void* p) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p) noexcept { release (p); }
MURLANE_REPLACE void operator delete (void* p, size_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p, size_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
MURLANE_REPLACE void operator delete (void* p, std::align_val_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
MURLANE_REPLACE void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
MURLANE_REPLACE void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

// Each acquiring call counts, try and timed ones too, whether or not it succeeds; unlocking is not
// interposed.
MURLANE_INTERPOSE int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return nextDefinition (realMutexLock, "pthread_mutex_lock") (m);
}

MURLANE_INTERPOSE int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return nextDefinition (realMutexTrylock, "pthread_mutex_trylock") (m);
}

MURLANE_INTERPOSE int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    countLock();
    return nextDefinition (realMutexTimedlock, "pthread_mutex_timedlock") (m, t);
}

MURLANE_INTERPOSE int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return nextDefinition (realRdlock, "pthread_rwlock_rdlock") (l);
}

MURLANE_INTERPOSE int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return nextDefinition (realWrlock, "pthread_rwlock_wrlock") (l);
}

MURLANE_INTERPOSE int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
{
    countLock();
    return nextDefinition (realTryrdlock, "pthread_rwlock_tryrdlock") (l);
}

MURLANE_INTERPOSE int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
{
    countLock();
    return nextDefinition (realTrywrlock, "pthread_rwlock_trywrlock") (l);
}

MURLANE_INTERPOSE int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const struct timespec* t)
{
    countLock();
    return nextDefinition (realTimedrdlock, "pthread_rwlock_timedrdlock") (l, t);
}

MURLANE_INTERPOSE int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const struct timespec* t)
{
    countLock();
    return nextDefinition (realTimedwrlock, "pthread_rwlock_timedwrlock") (l, t);
}

//==============================================================================
namespace
{

struct Counts
{
    long allocations = 0, deallocations = 0, locks = 0;
};

// Resets this thread's counters, arms them for work only and returns what it did; a nested call
// would reset and disarm the outer one.
Counts countWhile (const std::function<void()>& work)
{
    allocations = deallocations = lockCalls = 0;
    armed = true;
    work();
    armed = false;
    return { allocations, deallocations, lockCalls };
}

// Keeps the optimiser from removing allocations whose results are unused.
void* volatile sink = nullptr;

TEST (RealtimeSafetyProbe, CountsAllocationsAndLocksMadeWhileArmed)
{
    std::mutex standardMutex;
    juce::CriticalSection criticalSection;
    pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
    // Calling through a volatile function pointer keeps the compiler from seeing, and removing,
    // the malloc and free pair.
    void* (*volatile mallocFunction) (size_t) = &malloc;

    const auto counts = countWhile ([&] {
        sink = mallocFunction (24);
        free (sink);

        sink = new int[7];
        delete[] static_cast<int*> (sink);

        sink = ::operator new (256, std::align_val_t { 64 });
        ::operator delete (sink, std::align_val_t { 64 });

        {
            juce::String text ("a string long enough to need its own heap block");
            sink = &text;
        }

        {
            std::lock_guard<std::mutex> lock (standardMutex);
        }
        {
            const juce::ScopedLock lock (criticalSection);
        }
        pthread_rwlock_rdlock (&rwlock);
        pthread_rwlock_unlock (&rwlock);
    });

    // At least four allocations: malloc, new[], the aligned new and the string's heap block; at
    // least three locks: the std::mutex, the CriticalSection and the rwlock. More are allowed, as
    // library code may allocate or lock on its own.
    EXPECT_GE (counts.allocations, 4);
    EXPECT_GE (counts.deallocations, 4);
    EXPECT_GE (counts.locks, 3);

    // Calls made from inside shared libraries reach the counters too: strdup
    // allocates inside libc, and atomic access to a shared_ptr locks a mutex
    // inside libstdc++.
    auto shared = std::make_shared<int> (1);
    const auto fromLibraries = countWhile ([&] {
        auto* copy = strdup ("text");
        sink = copy;
        free (copy);
        sink = std::atomic_load (&shared).get();
    });

    EXPECT_GE (fromLibraries.allocations, 1);
    EXPECT_GE (fromLibraries.locks, 1);

    // Nothing is counted while disarmed.
    allocations = lockCalls = 0;
    sink = mallocFunction (24);
    free (sink);
    {
        std::lock_guard<std::mutex> lock (standardMutex);
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (lockCalls, 0);
}

/** Runs blocks through a processor with the counters armed around processBlock only. */
class AudioThreadRun
{
public:
    // Keeps a reference, so the processor must outlive this object.
    AudioThreadRun (MurlaneAudioProcessor& p, int channelsToUse) : processor (p), channels (channelsToUse) {}

    /** Processes the given number of frames of noise in blocks of the given size. */
    void run (const std::string& step, juce::int64 frames, int blockSize, float amplitude = 0.5f)
    {
        // Allocated once, before any counting; setSize with avoidReallocating keeps a shorter last
        // block in the same memory.
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        Counts total;

        while (frames > 0)
        {
            const int n = (int) juce::jmin ((juce::int64) blockSize, frames);
            buffer.setSize (channels, n, false, false, true);

            // Noise is written outside the armed region, so only processBlock is measured.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, amplitude * noise.nextUniform());

            const auto counts = countWhile ([&] { processor.processBlock (buffer, midi); });
            total.allocations += counts.allocations;
            total.deallocations += counts.deallocations;
            total.locks += counts.locks;
            frames -= n;
        }

        // Totals are checked once per step, with the step's name in any failure.
        EXPECT_EQ (total.allocations, 0) << step;
        EXPECT_EQ (total.deallocations, 0) << step;
        EXPECT_EQ (total.locks, 0) << step;
    }

private:
    MurlaneAudioProcessor& processor;
    int channels;
    // One noise generator for the whole object, so each step continues the same stream.
    murlane::test::TestNoise noise { 99u };
};

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        MurlaneAudioProcessor processor;

        if (channels == 1)
        {
            ASSERT_TRUE (murlane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
        }

        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);

        AudioThreadRun audio (processor, channels);
        // The first block after construction, which also runs the first recalculation.
        audio.run ("first block after construction", 512, 512);

        for (int position = 0; position <= 9; ++position)
        {
            // Each position from 0 to 9 gets two 512-frame blocks, and the mode in force must
            // follow.
            unittest::setModeValue (processor, (float) position / 9.0f);
            audio.run ("position " + std::to_string (position), 1024, 512);
            EXPECT_EQ (processor.getModeIndexInForce(), position);
        }

        // 0.5 gives 4.5 and index 5, a position with no name.
        unittest::setModeValue (processor, 0.5f);
        audio.run ("value 0.5", 1024, 512);

        // Changes while the stream runs, seen inside a block.
        for (float value : { 3.0f / 9.0f, 0.0f, 1.0f / 9.0f, 0.22222222f })
        {
            unittest::setModeValue (processor, value);
            // A single 333-frame block per value.
            audio.run ("mode change mid-stream", 333, 333);
        }

        // 70000 frames in 441-frame blocks cross the counter wrap at 65536 frames.
        audio.run ("counter wrap", 70000, 441);

        processor.setRateAndBufferSizeDetails (96000.0, 512);
        // 66000 frames, more than 65536, so a recalculation takes the new rate, checked just
        // below.
        audio.run ("host sample-rate change", 66000, 512);
        EXPECT_EQ (processor.getDesignSampleRate(), 96000.0);

        audio.run ("loud input", 4096, 4096, 100.0f);
        // One single block of 600000 frames.
        audio.run ("host block longer than the driver's pieces", 600000, 600000);
    }
}

// The standalone processor with room-noise reduction switched on and off between steps, including
// blocks of 7000 frames, longer than the 512 announced.
TEST (RealtimeSafety, TheLiveProgramWithTheNoiseReductionNeitherAllocatesNorLocks)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");
        murlane::standalone::StandaloneProcessor processor;

        if (channels == 1)
        {
            ASSERT_TRUE (murlane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
        }

        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        AudioThreadRun audio (processor, channels);
        audio.run ("switch off", 4800, 512);
        processor.setRoomNoiseReduction (true);
        audio.run ("switched on", 48000, 333);
        audio.run ("blocks longer than announced", 70000, 7000);
        processor.setRoomNoiseReduction (false);
        audio.run ("switched off", 4800, 480);
    }
}

TEST (RealtimeSafety, TheNoiseReductionNeitherAllocatesNorLocks)
{
    // The stage as its LV2 plug-in runs it: the switch and the strength set before every block.
    murlane::denoise::NoiseReduction stage (44100.0, 2);
    juce::AudioBuffer<float> buffer (2, 4096);
    murlane::test::TestNoise noise (7u);
    Counts total;

    for (int block = 0; block < 200; ++block)
    {
        // Block sizes run from 1 to 4096 frames: block 0 has 1, block 1 has 398, block 11 has 1 +
        // 4367 % 4096 = 272.
        const int frames = 1 + (block * 397) % 4096;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.3f * noise.nextUniform());

        const auto counts = countWhile ([&] {
            // The setters run inside the armed region: enabled for blocks 0 to 39 of every 50,
            // normal strength for blocks 0 to 14 of every 30.
            stage.setEnabled (block % 50 < 40);
            stage.setStrength (block % 30 < 15 ? murlane::denoise::Strength::normal : murlane::denoise::Strength::strong);
            // Read and write pointers of the same buffer, so the stage processes in place.
            stage.process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), frames);
        });

        total.allocations += counts.allocations;
        total.deallocations += counts.deallocations;
        total.locks += counts.locks;
    }

    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.deallocations, 0);
    EXPECT_EQ (total.locks, 0);
}

} // namespace
