#include "RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The most input the converter asks for at once.
    constexpr int inputChunk = 1024;

    // The converter's buffers grow while it runs, now and then, for many
    // seconds when it is fed in blocks. A few very large pulls through silence
    // right after making it grow them at once beyond what blocks ever need.
    constexpr int warmUpPulls = 4;
    constexpr int warmUpPullSize = 65536;

    // Below this, relative to an impulse's peak, an output no longer counts as
    // touched by it: 140 dB down, under the converter's own rounding noise.
    constexpr float spanThreshold = 1.0e-7f;

    struct Silence : RateConverter::Input
    {
        void read (float* const* channels, int count, int numSamples) override
        {
            for (int c = 0; c < count; ++c)
                std::fill (channels[c], channels[c] + numSamples, 0.0f);
        }
    };

    // Silence with one unit impulse at a given input index.
    struct Impulse : Silence
    {
        explicit Impulse (juce::int64 at) : position (at) {}

        void read (float* const* channels, int count, int numSamples) override
        {
            Silence::read (channels, count, numSamples);
            if (position >= next && position < next + numSamples)
                for (int c = 0; c < count; ++c)
                    channels[c][position - next] = 1.0f;
            next += numSamples;
        }

        juce::int64 position, next = 0;
    };
}

struct RateConverter::Soxr
{
    soxr_t converter = nullptr;
    std::vector<const float*> inputChannels;
    std::vector<float> interleaved;
};

RateConverter::RateConverter (double fromRate, double toRate, int channels, int maxBlockSize)
    : inputRate (fromRate),
      outputRate (toRate),
      numChannels (juce::jlimit (1, maxChannels, channels)),
      maxBlock (juce::jmax (1, maxBlockSize)),
      inputPerOutput (fromRate / toRate),
      inputBuffer (numChannels, inputChunk),
      scratch (numChannels, juce::jmax (maxBlock, warmUpPullSize))
{
    // The very-high-quality filter: its images and aliases lie far below what
    // a float sample can hold. One thread: the converter runs on the audio thread.
    // Interleaved output: this library's pull interface crashes with split output.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    auto converter = soxr_create (inputRate, outputRate, (unsigned) numChannels, &error, &io, &quality, &runtime);

    if (converter == nullptr || error != nullptr
        || soxr_set_input_fn (converter, &RateConverter::readInput, this, inputChunk) != nullptr)
    {
        soxr_delete (converter);
        return;
    }

    state = new Soxr();
    state->converter = converter;
    state->inputChannels.resize ((size_t) numChannels);
    state->interleaved.resize ((size_t) (numChannels * scratch.getNumSamples()));

    for (int c = 0; c < numChannels; ++c)
        state->inputChannels[(size_t) c] = inputBuffer.getReadPointer (c);

    // An impulse measures how far each output reaches into the input; the
    // silence after it leaves nothing of it behind.
    const juce::int64 impulseAt = 8 * inputChunk;
    Impulse impulse (impulseAt);
    const double impulseTime = (double) impulseAt;
    std::vector<std::pair<juce::int64, float>> response;

    for (int pullIndex = 0; pullIndex < warmUpPulls; ++pullIndex)
    {
        const auto first = outputCount;
        pull (impulse, scratch.getArrayOfWritePointers(), warmUpPullSize);

        for (int i = 0; i < warmUpPullSize; ++i)
            if (std::abs (scratch.getSample (0, i)) > 1.0e-12f)
                response.emplace_back (first + i, scratch.getSample (0, i));
    }

    // Then blocks as the render takes them, which need no more room than this.
    skip (impulse, 16 * maxBlock);
    scratch.setSize (numChannels, maxBlock);
    std::vector<float> (state->interleaved.begin(), state->interleaved.begin() + numChannels * maxBlock).swap (state->interleaved);

    float peak = 0.0f;
    for (const auto& r : response)
        peak = std::max (peak, std::abs (r.second));

    double reach = 0.0;
    for (const auto& r : response)
        if (std::abs (r.second) > peak * spanThreshold)
            reach = std::max (reach, std::abs ((double) r.first * inputPerOutput - impulseTime));

    halfSpan = (int) std::ceil (reach) + 2;
}

RateConverter::~RateConverter()
{
    if (state != nullptr)
        soxr_delete (state->converter);

    delete state;
}

size_t RateConverter::readInput (void* self, const void** data, size_t requested)
{
    auto& owner = *static_cast<RateConverter*> (self);
    const int count = (int) std::min (requested, (size_t) inputChunk);

    owner.currentInput->read (owner.inputBuffer.getArrayOfWritePointers(), owner.numChannels, count);
    owner.inputCount += count;

    *data = owner.state->inputChannels.data();
    return (size_t) count;
}

void RateConverter::pull (Input& input, float* const* channels, int numSamples) noexcept
{
    currentInput = &input;

    // The input never ends, so the converter always gives all that is asked.
    const auto* interleaved = state->interleaved.data();
    const auto produced = (int) soxr_output (state->converter, state->interleaved.data(), (size_t) numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < produced; ++i)
            channels[c][i] = interleaved[i * numChannels + c];

        std::fill (channels[c] + produced, channels[c] + numSamples, 0.0f);
    }

    outputCount += numSamples;
    currentInput = nullptr;
    maxLookahead = std::max (maxLookahead, (double) inputCount - (double) outputCount * inputPerOutput);
}

juce::int64 RateConverter::inputNeededFor (juce::int64 moreOutputs) const noexcept
{
    // One chunk more: the lookahead was measured, not derived.
    return (juce::int64) std::ceil ((double) (outputCount + moreOutputs) * inputPerOutput + maxLookahead) + inputChunk;
}

void RateConverter::render (Input& input, juce::AudioBuffer<float>& destination, int startSample, int numSamples) noexcept
{
    jassert (destination.getNumChannels() >= numChannels);

    if (state == nullptr)
    {
        destination.clear (startSample, numSamples);
        return;
    }

    float* channels[maxChannels] {};

    for (int done = 0; done < numSamples;)
    {
        // No more at once than the working size the buffers were grown to.
        const int piece = std::min (maxBlock, numSamples - done);

        for (int c = 0; c < numChannels; ++c)
            channels[c] = destination.getWritePointer (c, startSample + done);

        pull (input, channels, piece);
        done += piece;
    }
}

void RateConverter::skip (Input& input, juce::int64 numSamples) noexcept
{
    while (state != nullptr && numSamples > 0)
    {
        // No more at once than the render takes, so the buffers need no more.
        const int piece = (int) std::min<juce::int64> (maxBlock, numSamples);
        pull (input, scratch.getArrayOfWritePointers(), piece);
        numSamples -= piece;
    }
}
