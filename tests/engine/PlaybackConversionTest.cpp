#include "PlaybackRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    struct BadSample
    {
        int channel, index;
        float value;
    };

    const std::vector<BadSample>& badSamples()
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        static const std::vector<BadSample> bad {
            { 0, 1000, std::numeric_limits<float>::quiet_NaN() },
            { 1, 1000, inf },
            { 0, 5000, inf },
            { 0, 5001, -inf },
            { 1, 7777, -std::numeric_limits<float>::quiet_NaN() },
            { 0, 9999, -inf },
        };
        return bad;
    }

    // Everything the processor outputs while the file plays to its end, and
    // every frame the views would have been given meanwhile.
    struct Played
    {
        juce::AudioBuffer<float> output;
        std::vector<std::pair<float, float>> frames;
    };

    Played playFile (const juce::File& file, double deviceRate)
    {
        Rig rig (deviceRate, 480);
        auto& p = rig.processor;
        p.loadFile (file);
        EXPECT_TRUE (p.fileLoaded.load());
        popAll (p.analysisFifo);
        p.transportSource.start();

        Played played;
        played.output = rig.playToEnd();
        played.frames = popAll (p.analysisFifo);
        return played;
    }
}

// A damaged 32-bit float file: NaN and infinities at known places among a sine.
class NonFiniteSamples : public ::testing::TestWithParam<double> {};

TEST_P (NonFiniteSamples, BecomeSilenceBeforeTheConversionAndNeverReachTheOutput)
{
    const double fileRate = GetParam();
    constexpr double deviceRate = 48000.0;
    FixtureFolder files;

    const auto clean = makeSine (2, 12000, fileRate, 997.0);
    auto damaged = clean, zeroed = clean;
    for (const auto& b : badSamples())
    {
        damaged.setSample (b.channel, b.index, b.value);
        zeroed.setSample (b.channel, b.index, 0.0f);
    }

    const auto damagedFile = files.writeWav ("damaged.wav", damaged, fileRate, 32);
    const auto zeroedFile = files.writeWav ("zeroed.wav", zeroed, fileRate, 32);

    // The fixture really holds them, as the reader gives them out.
    {
        Rig reader;
        const auto decoded = decode (reader.processor, damagedFile);
        for (const auto& b : badSamples())
            ASSERT_FALSE (std::isfinite (decoded.getSample (b.channel, b.index))) << b.index;
    }

    const auto fromDamaged = playFile (damagedFile, deviceRate);
    const auto fromZeroed = playFile (zeroedFile, deviceRate);

    ASSERT_GT (fromDamaged.output.getNumSamples(), 11000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < fromDamaged.output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (fromDamaged.output.getSample (c, i))) << c << "/" << i;

    ASSERT_EQ (fromDamaged.frames.size(), (size_t) fromDamaged.output.getNumSamples());
    for (const auto& f : fromDamaged.frames)
        ASSERT_TRUE (std::isfinite (f.first) && std::isfinite (f.second));

    // Exactly what a file with silence in those places plays: nothing of the
    // bad samples spreads, and the finite ones are untouched.
    EXPECT_TRUE (equals (fromDamaged.output, fromZeroed.output));

    if (fileRate == deviceRate)
    {
        ASSERT_GE (fromDamaged.output.getNumSamples(), zeroed.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < zeroed.getNumSamples(); ++i)
                ASSERT_EQ (fromDamaged.output.getSample (c, i), zeroed.getSample (c, i)) << c << "/" << i;
    }
}

INSTANTIATE_TEST_SUITE_P (FileRates, NonFiniteSamples, ::testing::Values (48000.0, 44100.0, 22050.0),
    [] (const auto& testCase) { return std::to_string ((int) testCase.param) + "Hz"; });
