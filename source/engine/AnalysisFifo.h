#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

// Lock-free ring of two-channel frames: one producer (the audio thread) and one
// consumer (the editor's timer). A push into a full ring drops the oldest frame.
class AnalysisFifo
{
public:
    static constexpr int defaultSize = 65536;

    // The capacity is fixed for the object's life; only tests ask for a small one.
    explicit AnalysisFifo (int capacity = defaultSize);

    void reset();
    void pushFrame (float left, float right) noexcept;
    bool popFrame (float& left, float& right) noexcept;

    const int fifoSize;
    juce::AudioBuffer<float> fifoBuffer;
    std::atomic<int> fifoWriteIndex { 0 };
    std::atomic<int> fifoReadIndex { 0 };
    std::atomic<int> fifoNumReady { 0 };

private:
    // One version counter per slot, odd while the producer writes the slot. In a
    // full ring the consumer may read a slot that is being overwritten; a changed
    // version tells it that what it read is torn, and it counts the frame as dropped.
    std::unique_ptr<std::atomic<std::uint32_t>[]> slotVersions;

    JUCE_DECLARE_NON_COPYABLE (AnalysisFifo)
};
