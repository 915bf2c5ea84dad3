#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // Reports what the floating-point unit does with denormals at the moment
    // the processor asks it for the host's position, i.e. inside the render.
    class ProbingPlayHead : public FakePlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            denormalsFlushed = juce::FloatVectorOperations::areDenormalsDisabled();

            // And in fact: a product far below the smallest normal float.
            volatile float tiny = 1.0e-30f;
            volatile float product = tiny * 1.0e-10f;
            productFlushedToZero = product == 0.0f;

            ++calls;
            return FakePlayHead::getPosition();
        }

        mutable std::atomic<bool> denormalsFlushed { false };
        mutable std::atomic<bool> productFlushedToZero { false };
        mutable std::atomic<int> calls { 0 };
    };
}

TEST (ProcessorDenormals, TheRenderRunsWithDenormalsFlushedAndRestoresTheCallersMode)
{
    FixtureFolder files;
    const auto song = files.writeWav ("song.wav", makeSine (2, 8000, 8000.0, 440.0), 8000.0);

    ZorvaQuellitAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 8000.0, 64);
    processor.prepareToPlay (8000.0, 64);
    ProbingPlayHead host;
    processor.setPlayHead (&host);
    processor.loadFile (song);
    processor.setDawSyncEnabled (true);

    // The caller (a device thread) keeps denormals.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled());

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    ASSERT_EQ (host.calls.load(), 1) << "the sync step did not ask the play head";
    EXPECT_TRUE (host.denormalsFlushed.load());
    EXPECT_TRUE (host.productFlushedToZero.load());
    EXPECT_FALSE (juce::FloatVectorOperations::areDenormalsDisabled()) << "the caller's mode is restored";

    processor.setPlayHead (nullptr);
    processor.releaseResources();
}
