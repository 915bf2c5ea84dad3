#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Band-limited sample-rate conversion of a stream of several channels, pulling
// its input on demand.
//
// Output sample k of the stream is the band-limited input at input time
// k * getInputPerOutput(): the converter's own delay is already taken out.
// It is never reset: a fresh start is made by feeding the new content far
// enough ahead that nothing of the old one reaches the outputs still to come
// (see getHalfSpan), so that rendering never allocates once made.
class RateConverter
{
public:
    // Gives the converter its input. Must fill exactly `numSamples` samples of
    // every channel: the stream never ends, silence stands in for no content.
    struct Input
    {
        virtual ~Input() = default;
        virtual void read (float* const* channels, int numChannels, int numSamples) = 0;
    };

    // Allocates everything it needs and runs the converter through silence
    // until its buffers have their working size. Message thread only.
    RateConverter (double fromRate, double toRate, int numChannels, int maxBlockSize);
    ~RateConverter();

    // False when the converter could not be made for these rates.
    bool isValid() const noexcept { return state != nullptr; }

    int getNumChannels() const noexcept { return numChannels; }

    // True when it was made for these rates, channels and block size.
    bool suits (double fromRate, double toRate, int channels, int maxBlockSize) const noexcept
    {
        return fromRate == inputRate && toRate == outputRate && channels == numChannels && maxBlockSize == maxBlock;
    }
    double getInputPerOutput() const noexcept { return inputPerOutput; }

    // Input samples on either side of an output's time that still contribute to it.
    int getHalfSpan() const noexcept { return halfSpan; }

    // Input samples handed to the converter so far, and output samples taken.
    juce::int64 getInputCount() const noexcept { return inputCount; }
    juce::int64 getOutputCount() const noexcept { return outputCount; }

    // The input count the converter may have reached once it has given
    // `moreOutputs` more samples: what must be at hand for them.
    juce::int64 inputNeededFor (juce::int64 moreOutputs) const noexcept;

    // Renders the next output samples into the first getNumChannels() channels
    // of `destination`, which must have at least that many. Never allocates.
    void render (Input& input, juce::AudioBuffer<float>& destination, int startSample, int numSamples) noexcept;

    // Takes and drops output samples, e.g. the ones a seek does not want heard.
    void skip (Input& input, juce::int64 numSamples) noexcept;

    static constexpr int maxChannels = 32;

private:
    static size_t readInput (void* converter, const void** data, size_t requested);
    void pull (Input& input, float* const* channels, int numSamples) noexcept;

    struct Soxr;
    Soxr* state = nullptr;

    double inputRate, outputRate;
    int numChannels;
    int maxBlock;
    double inputPerOutput;
    int halfSpan = 0;

    juce::AudioBuffer<float> inputBuffer, scratch;
    Input* currentInput = nullptr;
    juce::int64 inputCount = 0, outputCount = 0;
    double maxLookahead = 0.0; // input taken beyond the last output's time, at most

    JUCE_DECLARE_NON_COPYABLE (RateConverter)
};
