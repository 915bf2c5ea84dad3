#include "DecodeAheadReader.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace
{
    // About three seconds at 44.1 kHz, and never more than 8 MB.
    constexpr int maxCapacity = 1 << 17;
    constexpr int minCapacity = 1 << 15;
    constexpr int maxRingSamples = 1 << 21;

    // Playback takes two channels at most; a few more are kept, the rest read as silence.
    constexpr int maxRingChannels = 8;

    // The most the decoder reads at once, so that a new request is taken up soon.
    constexpr int decodeChunk = 4096;

    // A request ahead of what is decoded by less than this is on its way: no
    // new request, the decoder gets there first.
    int reachAhead (int capacity) { return capacity / 4; }
}

class DecodeAheadReader::Decoder final : public juce::Thread
{
public:
    explicit Decoder (DecodeAheadReader& readerToFill) : juce::Thread ("Decode ahead"), owner (readerToFill) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            if (owner.decodeSome())
                continue;

            // Woken by a request or a read that made room; the timeout only
            // bounds how long an exit request may go unseen.
            timespec until {};
            clock_gettime (CLOCK_REALTIME, &until);
            until.tv_nsec += 20'000'000;
            if (until.tv_nsec >= 1'000'000'000)
            {
                until.tv_nsec -= 1'000'000'000;
                ++until.tv_sec;
            }

            while (sem_timedwait (&owner.wakeUp, &until) != 0 && errno == EINTR) {}
        }
    }

private:
    DecodeAheadReader& owner;
};

DecodeAheadReader::DecodeAheadReader (std::unique_ptr<juce::AudioFormatReader> readerToDecode)
    : juce::AudioFormatReader (nullptr, readerToDecode->getFormatName()),
      inner (std::move (readerToDecode)),
      capacity (juce::jlimit (minCapacity, maxCapacity, maxRingSamples / juce::jlimit (1, maxRingChannels, (int) inner->numChannels))),
      ring (juce::jlimit (1, maxRingChannels, (int) inner->numChannels), capacity)
{
    sampleRate = inner->sampleRate;
    bitsPerSample = 32;
    lengthInSamples = inner->lengthInSamples;
    numChannels = inner->numChannels;
    usesFloatingPointData = true;
    metadataValues = inner->metadataValues;

    ring.clear();
    sem_init (&wakeUp, 0, 0);

    // The file's start, decoded here rather than on the way to the first block.
    while (decodeSome()) {}

    decoder = std::make_unique<Decoder> (*this);
    decoder->startThread();
}

DecodeAheadReader::~DecodeAheadReader()
{
    decoder->signalThreadShouldExit();
    sem_post (&wakeUp);
    decoder->stopThread (-1);
    sem_destroy (&wakeUp);
}

bool DecodeAheadReader::decodeSome()
{
    const auto wanted = requestedGeneration.load (std::memory_order_acquire);

    if (wanted != decoderGeneration)
    {
        // Read after the generation, so it is that request's start or a later one's.
        decoderGeneration = wanted;
        decodePosition = juce::jlimit ((juce::int64) 0, lengthInSamples, requestedStart.load());
        decodedUpTo.store (decodePosition);
        servedGeneration.store (wanted, std::memory_order_release);
    }

    const auto limit = std::min (lengthInSamples, consumedUpTo.load (std::memory_order_acquire) + capacity);

    if (decodePosition >= limit)
        return false;

    const int slot = (int) (decodePosition % capacity);
    const int count = (int) std::min<juce::int64> ({ limit - decodePosition, (juce::int64) decodeChunk, (juce::int64) (capacity - slot) });

    float* channels[maxRingChannels] {};
    const int written = ring.getNumChannels();
    for (int c = 0; c < written; ++c)
        channels[c] = ring.getWritePointer (c, slot);

    if (! inner->read (channels, written, decodePosition, count))
        for (int c = 0; c < written; ++c)
            juce::FloatVectorOperations::clear (ring.getWritePointer (c, slot), count);

    decodePosition += count;
    decodedUpTo.store (decodePosition, std::memory_order_release);
    return true;
}

void DecodeAheadReader::requestFrom (juce::int64 start) noexcept
{
    ++generation;
    requestStart = readPosition = start;

    // What the ring held may all be overwritten now; the start first, so the
    // decoder never takes up this request with an older start.
    consumedUpTo.store (start, std::memory_order_release);
    requestedStart.store (start);
    requestedGeneration.store (generation, std::memory_order_release);
    sem_post (&wakeUp);
}

bool DecodeAheadReader::isReadyFor (juce::int64 start, juce::int64 numSamples) noexcept
{
    const auto from = std::max<juce::int64> (start, 0);
    // More than the ring can hold at once is never ready; what it can hold is.
    const auto to = std::min ({ start + numSamples, lengthInSamples, from + capacity / 2 });

    if (from >= to)
        return true;

    const bool served = servedGeneration.load (std::memory_order_acquire) == generation;
    const auto decoded = served ? decodedUpTo.load (std::memory_order_acquire) : requestStart;

    if (from < readPosition || from > std::max (decoded, readPosition) + reachAhead (capacity))
    {
        requestFrom (from);
        return false;
    }

    // The render has moved on: the decoder may reuse what lies behind it.
    readPosition = from;
    consumedUpTo.store (from, std::memory_order_release);

    if (served && decoded >= to)
        return true;

    sem_post (&wakeUp);
    return false;
}

bool DecodeAheadReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    const bool ready = isReadyFor (startSampleInFile, numSamples);
    const auto from = std::max<juce::int64> (startSampleInFile, 0);
    const auto end = startSampleInFile + numSamples;
    auto available = from;

    if (servedGeneration.load (std::memory_order_acquire) == generation)
        available = juce::jlimit (from, end, decodedUpTo.load (std::memory_order_acquire));

    // Nothing the ring holds for another position ever stands in: what is not
    // decoded yet is silence.
    if (! ready || available < end)
        countUnderrun();

    for (int c = 0; c < numDestChannels; ++c)
    {
        if (destSamples[c] == nullptr)
            continue;

        auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;
        std::fill (out, out + (from - startSampleInFile), 0.0f);
        std::fill (out + (available - startSampleInFile), out + numSamples, 0.0f);

        for (auto p = from; p < available;)
        {
            const int slot = (int) (p % capacity);
            const int count = (int) std::min<juce::int64> (available - p, capacity - slot);

            if (c < ring.getNumChannels())
                std::copy_n (ring.getReadPointer (c, slot), count, out + (p - startSampleInFile));
            else
                std::fill_n (out + (p - startSampleInFile), count, 0.0f);

            p += count;
        }
    }

    // Read through: the decoder may reuse it.
    if (available > from)
    {
        readPosition = available;
        consumedUpTo.store (available, std::memory_order_release);
    }

    return true;
}
