#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <semaphore.h>

#include <atomic>
#include <memory>

// Plays a reader whose decoder allocates inside its own decode or seek calls:
// a thread of its own decodes ahead into a ring made when the file is opened,
// and the render only copies out of it. Reads are exact: a position the ring
// does not hold yet is silence (counted), never other samples, and a caller
// that asks isReadyFor first can hold its place until the samples are there.
//
// One consumer: the audio thread calls isReadyFor and read (via readSamples);
// neither waits, locks or allocates. Everything else runs on the message thread.
class DecodeAheadReader final : public juce::AudioFormatReader
{
public:
    // Decodes the file's start before it returns, so playback from there needs
    // no waiting.
    explicit DecodeAheadReader (std::unique_ptr<juce::AudioFormatReader> readerToDecode);
    ~DecodeAheadReader() override;

    // True when the ring holds [start, start + numSamples) of the file (what
    // lies outside the file needs nothing). Otherwise false, having asked the
    // decoder for it: from `start` on, unless that is already being decoded.
    bool isReadyFor (juce::int64 start, juce::int64 numSamples) noexcept;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Renders that found their samples not yet decoded: reads given silence
    // in their place, and blocks a caller held silent after isReadyFor.
    juce::int64 getUnderruns() const noexcept { return underruns.load(); }
    void countUnderrun() noexcept { underruns.fetch_add (1); }

    // Frames of every channel the ring holds.
    int getCapacity() const noexcept { return capacity; }

private:
    class Decoder;

    void requestFrom (juce::int64 start) noexcept;
    // Decoder thread: fills the ring as far as the reader allows; false when
    // there was nothing to do.
    bool decodeSome();

    const std::unique_ptr<juce::AudioFormatReader> inner;
    const int capacity;
    juce::AudioBuffer<float> ring; // sample p of the file lives at p % capacity

    // Audio thread only: where the current request started, and how far the
    // render has read in it.
    juce::uint32 generation = 0;
    juce::int64 requestStart = 0, readPosition = 0;

    // Render to decoder.
    std::atomic<juce::uint32> requestedGeneration { 0 };
    std::atomic<juce::int64> requestedStart { 0 };
    std::atomic<juce::int64> consumedUpTo { 0 }; // the ring below this may be overwritten

    // Decoder to render: the request it serves, and how far that is decoded.
    std::atomic<juce::uint32> servedGeneration { 0 };
    std::atomic<juce::int64> decodedUpTo { 0 };

    // Decoder thread only.
    juce::uint32 decoderGeneration = 0;
    juce::int64 decodePosition = 0;

    std::atomic<juce::int64> underruns { 0 };
    sem_t wakeUp;
    std::unique_ptr<Decoder> decoder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodeAheadReader)
};
