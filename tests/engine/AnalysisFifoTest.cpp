/*
 * Tests the stereo analysis ring. Frames come out oldest first, an empty ring refuses to pop, and
 * a full ring drops its oldest frames to make room. Each frame is numbered so a popped value shows
 * its place in the push order, and its right half mirrors the left so a torn frame shows. A
 * parameterised test runs a producer thread against a batching consumer on rings from 2 to 65536
 * frames while they overflow.
 */
#include "engine/AnalysisFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Frame k carries k on the left and -k on the right, so order and tearing show.
    void pushNumbered (AnalysisFifo& fifo, int first, int count)
    {
        for (int k = first; k < first + count; ++k)
            fifo.pushFrame ((float) k, (float) -k);
    }

    // Pops until the ring is empty, checks that each frame's halves mirror each other, and returns
    // the frame numbers in the order they came out.
    std::vector<int> popAll (AnalysisFifo& fifo)
    {
        std::vector<int> taken;
        float l = 0, r = 0;
        while (fifo.popFrame (l, r))
        {
            EXPECT_EQ (l, -r);
            taken.push_back ((int) l);
        }
        return taken;
    }
}

TEST (AnalysisFifo, StartsEmptyWithFullCapacity)
{
    AnalysisFifo fifo;
    EXPECT_EQ (fifo.fifoSize, 65536);
    EXPECT_EQ (fifo.fifoBuffer.getNumChannels(), 2);
    EXPECT_EQ (fifo.fifoBuffer.getNumSamples(), 65536);
    EXPECT_EQ (fifo.fifoNumReady.load(), 0);
    EXPECT_EQ (fifo.fifoWriteIndex.load(), 0);
    EXPECT_EQ (fifo.fifoReadIndex.load(), 0);
    // The outputs start at 1, so the check below shows that a failed pop leaves them untouched.
    float l = 1, r = 1;
    EXPECT_FALSE (fifo.popFrame (l, r));
    EXPECT_EQ (l, 1.0f);
}

TEST (AnalysisFifo, PopsInPushOrder)
{
    AnalysisFifo fifo;
    pushNumbered (fifo, 1, 1000);
    EXPECT_EQ (fifo.fifoNumReady.load(), 1000);
    const auto taken = popAll (fifo);
    ASSERT_EQ (taken.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (taken[(size_t) i], i + 1);
    EXPECT_EQ (fifo.fifoReadIndex.load(), fifo.fifoWriteIndex.load());
}

TEST (AnalysisFifo, OneOverCapacityDropsOnlyTheFirstFrame)
{
    AnalysisFifo fifo;
    // One frame past capacity wraps the write index to 1, and the full ring moves the read index
    // past frame 1, so frame 2 is next.
    pushNumbered (fifo, 1, 65537);
    EXPECT_EQ (fifo.fifoNumReady.load(), 65536);
    EXPECT_EQ (fifo.fifoWriteIndex.load(), 1);
    EXPECT_EQ (fifo.fifoReadIndex.load(), 1);
    EXPECT_EQ (fifo.fifoBuffer.getSample (0, 0), 65537.0f); // newest in slot 0
    float l = 0, r = 0;
    ASSERT_TRUE (fifo.popFrame (l, r));
    EXPECT_EQ (l, 2.0f);
}

TEST (AnalysisFifo, OverflowKeepsTheMostRecentFramesInOrder)
{
    AnalysisFifo fifo;
    pushNumbered (fifo, 1, 70000);
    const auto taken = popAll (fifo);
    ASSERT_EQ (taken.size(), 65536u);
    // 70000 pushes into 65536 slots drop the first 4464 frames, so 70000 - 65536 + 1 = 4465 comes
    // out first.
    EXPECT_EQ (taken.front(), 4465);
    EXPECT_EQ (taken.back(), 70000);
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_EQ (taken[i], taken[i - 1] + 1);
}

TEST (AnalysisFifo, ResetEmptiesWhateverTheRingHeld)
{
    // Empty, a few, exactly full and overflowed: reset must restore the starting state from each,
    // and a later push must still pop.
    for (int pushed : { 0, 10, 65536, 70000 })
    {
        AnalysisFifo fifo;
        pushNumbered (fifo, 1, pushed);
        fifo.reset();
        EXPECT_EQ (fifo.fifoNumReady.load(), 0) << pushed;
        EXPECT_EQ (fifo.fifoWriteIndex.load(), 0) << pushed;
        EXPECT_EQ (fifo.fifoReadIndex.load(), 0) << pushed;
        float l, r;
        EXPECT_FALSE (fifo.popFrame (l, r)) << pushed;
        pushNumbered (fifo, 7, 1);
        ASSERT_TRUE (fifo.popFrame (l, r));
        EXPECT_EQ (l, 7.0f);
    }
}

TEST (AnalysisFifo, ConsumerBatchIsCappedAndTakesOldestFirst)
{
    AnalysisFifo fifo;
    pushNumbered (fifo, 1, 20000);

    // The editor's way of taking a batch: one read of the count, then at most the cap.
    constexpr int cap = 8192;
    // Reading the count once fixes the batch: with 20000 ready and a cap of 8192, frames 1 to 8192
    // come out and 11808 stay.
    const int ready = fifo.fifoNumReady.load();
    const int toTake = std::min (ready, cap);
    std::vector<int> batch;
    float l, r;
    for (int i = 0; i < toTake; ++i)
        if (fifo.popFrame (l, r))
            batch.push_back ((int) l);

    ASSERT_EQ (batch.size(), 8192u);
    EXPECT_EQ (batch.front(), 1);
    EXPECT_EQ (batch.back(), 8192);
    EXPECT_EQ (fifo.fifoNumReady.load(), 20000 - 8192);
}

// Producer flat out against a consumer in batches, with the ring small enough
// to be full most of the time: every frame is taken at most once, in order,
// never torn, and the indices stay in range.
class AnalysisFifoConcurrency : public ::testing::TestWithParam<int>
{
};

TEST_P (AnalysisFifoConcurrency, FlatOutProducerNeverDuplicatesReordersOrTears)
{
    // Tiny rings, such as 2 frames, keep the producer overflowing on nearly every push, which
    // exercises the drop path under contention.
    AnalysisFifo fifo (GetParam());
    constexpr int total = 2'000'000;
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        pushNumbered (fifo, 1, total);
        producerDone = true;
    });

    int last = 0;
    long long taken = 0;
    bool ok = true;
    float l, r;

    auto checkIndices = [&]
    {
        const int w = fifo.fifoWriteIndex.load(), rd = fifo.fifoReadIndex.load(), n = fifo.fifoNumReady.load();
        if (w < 0 || w >= fifo.fifoSize || rd < 0 || rd >= fifo.fifoSize || n < 0 || n > fifo.fifoSize)
            ok = false;
    };

    // The done flag is read before the count: once it is true every push has happened, so a zero
    // count then means the ring is drained.
    while (! producerDone.load() || fifo.fifoNumReady.load() > 0)
    {
        const int batch = std::min (fifo.fifoNumReady.load(), 8192);
        for (int i = 0; i < batch; ++i)
        {
            if (! fifo.popFrame (l, r))
                continue;
            // Strictly rising numbers catch a duplicated or reordered frame, and gaps are allowed
            // because overflow drops frames. Mismatched halves mean a torn frame.
            if (l != -r || (int) l <= last)
                ok = false;
            last = (int) l;
            ++taken;
        }
        checkIndices();
        if (! ok)
            break;
    }
    producer.join();

    EXPECT_TRUE (ok) << "last frame " << last;
    EXPECT_GT (taken, 0);
    // Dropped frames mean the count is at most the total, not equal to it.
    EXPECT_LE (taken, total);

    // Once quiet, the counters agree again.
    EXPECT_EQ (fifo.fifoNumReady.load(), 0);
    EXPECT_EQ (fifo.fifoWriteIndex.load(), fifo.fifoReadIndex.load());
}

INSTANTIATE_TEST_SUITE_P (RingSizes, AnalysisFifoConcurrency, ::testing::Values (2, 16, 1024, 65536));
