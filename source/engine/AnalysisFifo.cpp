#include "AnalysisFifo.h"

namespace
{
    // Sample slots can be read while the producer overwrites them (full ring);
    // relaxed atomic access keeps that well defined without costing anything.
    inline void storeSample (float* channel, int index, float value) noexcept
    {
        std::atomic_ref<float> (channel[index]).store (value, std::memory_order_relaxed);
    }

    inline float loadSample (const float* channel, int index) noexcept
    {
        return std::atomic_ref<float> (const_cast<float&> (channel[index])).load (std::memory_order_relaxed);
    }

    // Bounds the consumer's retries when a flat-out producer keeps dropping
    // the frame it is reading; it then reports nothing for this call.
    constexpr int maxPopAttempts = 16;
}

AnalysisFifo::AnalysisFifo (int capacity)
    : fifoSize (capacity > 0 ? capacity : defaultSize),
      fifoBuffer (2, fifoSize),
      slotVersions (new std::atomic<std::uint32_t>[(size_t) fifoSize])
{
    for (int i = 0; i < fifoSize; ++i)
        slotVersions[(size_t) i].store (0, std::memory_order_relaxed);

    reset();
}

void AnalysisFifo::reset()
{
    fifoNumReady.store (0);
    fifoWriteIndex.store (0);
    fifoReadIndex.store (0);
}

void AnalysisFifo::pushFrame (float left, float right) noexcept
{
    const int w = fifoWriteIndex.load();

    // Full: claim the oldest frame while the ring is still full, then move the
    // read index past it. The consumer may be advancing it too; whichever
    // frame is oldest when the exchange succeeds is the one dropped.
    int ready = fifoNumReady.load();
    if (ready >= fifoSize && fifoNumReady.compare_exchange_strong (ready, fifoSize - 1))
    {
        int r = fifoReadIndex.load();
        while (! fifoReadIndex.compare_exchange_weak (r, (r + 1) % fifoSize)) {}
    }

    auto& version = slotVersions[(size_t) w];
    const auto v = version.load (std::memory_order_relaxed);
    version.store (v + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    storeSample (fifoBuffer.getWritePointer (0), w, left);
    storeSample (fifoBuffer.getWritePointer (1), w, right);

    version.store (v + 2, std::memory_order_release);

    // Samples first, then the index and the count that make them readable.
    fifoWriteIndex.store ((w + 1) % fifoSize);
    fifoNumReady.fetch_add (1);
}

bool AnalysisFifo::popFrame (float& left, float& right) noexcept
{
    const auto* leftChannel = fifoBuffer.getReadPointer (0);
    const auto* rightChannel = fifoBuffer.getReadPointer (1);

    for (int attempt = 0; attempt < maxPopAttempts; ++attempt)
    {
        if (fifoNumReady.load() <= 0)
            return false;

        int r = fifoReadIndex.load();
        auto& version = slotVersions[(size_t) r];
        const auto versionBefore = version.load (std::memory_order_acquire);
        const float l = loadSample (leftChannel, r);
        const float rr = loadSample (rightChannel, r);

        if (! fifoReadIndex.compare_exchange_strong (r, (r + 1) % fifoSize))
            continue; // the producer dropped this frame while we read it

        fifoNumReady.fetch_sub (1);

        if ((versionBefore & 1u) != 0 || version.load() != versionBefore)
            continue; // overwritten while we read it: it counts as dropped

        left = l;
        right = rr;
        return true;
    }

    return false;
}
