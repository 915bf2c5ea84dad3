/*
 * Checks that the processor allocates nothing on the device thread, over a table of file rates,
 * device rates and block sizes, and checks the counter that measures this. Each row writes a sine
 * file, builds a Rig at the device rate and passes its processor to renderAllocations, which
 * plays, seeks, follows a host and runs past the end while summing each block's allocations. The
 * second test allocates through every C and C++ entry point on its own thread, then from another
 * thread, to show what the counter sees.
 */
#include "RenderScenario.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>
#include <vector>

namespace
{
    // One table row: the file's rate and channel count, the device's rate and prepared block size,
    // and the file's length, which is also how far renderAllocations plays.
    struct RateCase
    {
        const char* name;
        double fileRate, deviceRate;
        int fileChannels, blockSize;
        // renderAllocations first plays seconds - 0.5, so below half a second it renders no blocks
        // and its loudness check fails.
        double seconds = 1.5; // of the file, all of it played once
    };
}

class RenderAllocation : public ::testing::TestWithParam<RateCase> {};

TEST_P (RenderAllocation, NoneWhilePlayingSeekingFollowingTheHostAndReachingTheEnd)
{
    const auto& c = GetParam();
    FixtureFolder files;
    // The file holds seconds * fileRate frames, for the first row 1.5 * 44100 = 66150.
    const auto file = files.writeWav ("tone.wav", makeSine (c.fileChannels, (int) (c.seconds * c.fileRate), c.fileRate, 1000.0), c.fileRate);

    Rig rig (c.deviceRate, c.blockSize);
    // A single allocation in any counted processBlock call makes this nonzero; the row's name
    // labels the failure.
    EXPECT_EQ (renderAllocations (rig.processor, file, c.seconds, c.deviceRate, c.blockSize), 0) << c.name;
}

// Test names keep only lowercase letters and digits, so "44100 on 48000" becomes "44100on48000".
INSTANTIATE_TEST_SUITE_P (Rates, RenderAllocation, ::testing::Values (
    RateCase { "44100 on 48000", 44100.0, 48000.0, 2, 512 },
    RateCase { "8000 on 96000", 8000.0, 96000.0, 2, 512 },
    RateCase { "8000 on 96000 in blocks of 64", 8000.0, 96000.0, 2, 64 },
    RateCase { "384000 on 44100", 384000.0, 44100.0, 2, 512 },
    RateCase { "384000 on 44100 in blocks of 4096", 384000.0, 44100.0, 2, 4096 },
    RateCase { "22050 mono on 88200", 22050.0, 88200.0, 1, 256 },
    RateCase { "96000 on 88200", 96000.0, 88200.0, 2, 512 },
    RateCase { "48000 on 48000", 48000.0, 48000.0, 2, 512 },
    RateCase { "8000 on 44100 in blocks of 4096 for 30 s", 8000.0, 44100.0, 2, 4096, 30.0 }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

// The counter itself: it sees what its thread allocates, through every way
// in, and only that.
TEST (AllocationCounter, SeesEveryAllocationFunctionOnItsOwnThreadOnly)
{
    // Brackets one action with start and stop on this thread and returns what was counted in
    // between.
    const auto counted = [] (auto&& allocateAndRelease)
    {
        allocationCounter::start();
        allocateAndRelease();
        return allocationCounter::stop();
    };

    // Through pointers the compiler cannot see through, so no call is elided.
    static void* (*volatile cMalloc) (size_t) = std::malloc;
    static void* (*volatile cCalloc) (size_t, size_t) = std::calloc;
    static void* (*volatile cRealloc) (void*, size_t) = std::realloc;
    static void* (*volatile cAlignedAlloc) (size_t, size_t) = std::aligned_alloc;
    static void* (*volatile cMemalign) (size_t, size_t) = memalign;
    static void* (*volatile cValloc) (size_t) = valloc;
    static int (*volatile cPosixMemalign) (void**, size_t, size_t) = posix_memalign;
    static void (*volatile cFree) (void*) = std::free;

    // Frees are counted too, so one allocation and its release make 2.
    EXPECT_EQ (counted ([] { cFree (cMalloc (100)); }), 2);
    EXPECT_EQ (counted ([] { cFree (cCalloc (10, 10)); }), 2);
    EXPECT_GE (counted ([] { cFree (cRealloc (cRealloc (nullptr, 10), 1000)); }), 3); // a sanitizer counts a move as two
    EXPECT_EQ (counted ([] { cFree (cAlignedAlloc (64, 640)); }), 2);
    EXPECT_EQ (counted ([] { cFree (cMemalign (64, 100)); }), 2);
    EXPECT_EQ (counted ([] { cFree (cValloc (100)); }), 2);
    EXPECT_EQ (counted ([] { void* p = nullptr; EXPECT_EQ (cPosixMemalign (&p, 64, 100), 0); cFree (p); }), 2);

    struct alignas (64) Wide { char bytes[64]; };
    // The vector object and its buffer of 100 ints are two allocations, and deleting frees both,
    // hence 4.
    EXPECT_EQ (counted ([] { delete new std::vector<int> (100); }), 4);
    EXPECT_EQ (counted ([] { delete[] new int[100]; }), 2);
    EXPECT_EQ (counted ([] { delete new (std::nothrow) int; }), 2);
    // An over-aligned type goes through the aligned operator new, which must be counted like the
    // plain one.
    EXPECT_EQ (counted ([] { delete new Wide; }), 2);
    EXPECT_EQ (counted ([] { delete[] new Wide[3]; }), 2);

    // The other thread waits for go, so its allocations are sure to fall inside this thread's
    // counting window.
    std::atomic<bool> go { false };
    std::thread other ([&]
    {
        while (! go.load())
            std::this_thread::yield();
        std::vector<int> elsewhere (1000);
        cFree (cMalloc (10));
    });

    allocationCounter::start();
    go = true;
    other.join();
    // Zero here shows the counter is per thread: the vector and malloc on the other thread are not
    // seen.
    EXPECT_EQ (allocationCounter::stop(), 0);
}
