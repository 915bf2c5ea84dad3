/*
 * Checks that releasing and re-preparing the processor, at the same rate or another, leaves the
 * transport at the file sample it had reached. The file is a ramp whose values name their own
 * sample index, so a single output value tells which file sample was heard. Each case plays 90
 * blocks and may stop the transport. It then restarts at the case's rate and block size and
 * compares the position and the heard value with the position reported before.
 */
#include "PlaybackRig.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double fileRate = 44100.0;

    // Sample i holds i / 2^17, exactly: the value heard names the file's
    // sample, and a band-limited ramp is the ramp itself.
    constexpr double perSample = 1.0 / 131072.0;

    // Both channels hold the same ramp; i / 131072 is exact in a float because i stays below 2^24.
    juce::AudioBuffer<float> makeRamp (int numSamples)
    {
        juce::AudioBuffer<float> ramp (2, numSamples);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                ramp.setSample (c, i, (float) (i * perSample));
        return ramp;
    }

    // restartRate and restartBlockSize are what the processor is prepared with again. playing says
    // whether the transport is still running at the release.
    struct RestartCase
    {
        const char* name;
        double deviceRate, restartRate;
        int restartBlockSize;
        bool playing;
    };

    // Lets gtest print a case by its name.
    void PrintTo (const RestartCase& c, std::ostream* os) { *os << c.name; }
}

class PlaybackRestart : public ::testing::TestWithParam<RestartCase> {};

// A device restarts by releasing the processor and preparing it again, at the
// same rate or another: playback goes on from where it was.
TEST_P (PlaybackRestart, ResumesAtTheFilesSampleThatWasReportedBefore)
{
    const auto& c = GetParam();
    FixtureFolder files;
    const auto file = files.writeWav ("ramp.wav", makeRamp ((int) (3 * fileRate)), fileRate, 32);

    Rig rig (c.deviceRate, 512);
    auto& p = rig.processor;
    p.loadFile (file);
    p.transportSource.start();

    // 90 blocks of 512 samples come to about 0.96 s at 48 kHz and 1.04 s at 44100 Hz, hence the
    // check for more than 0.9 s.
    for (int b = 0; b < 90; ++b)
        rig.process();

    if (! c.playing)
        p.transportSource.stop();

    const double before = p.transportSource.getCurrentPosition();
    ASSERT_GT (before, 0.9);

    p.releaseResources();
    p.setPlayConfigDetails (2, 2, c.restartRate, c.restartBlockSize);
    p.prepareToPlay (c.restartRate, c.restartBlockSize);

    EXPECT_NEAR (p.transportSource.getCurrentPosition() * fileRate, before * fileRate, 1.0) << c.name;
    EXPECT_EQ (p.transportSource.isPlaying(), c.playing);
    p.transportSource.start();

    // This Rig only supplies an input block of the new size. That block is swapped into the old
    // rig, whose processor is the one re-prepared.
    Rig restarted (c.restartRate, c.restartBlockSize);
    rig.input = restarted.input;
    const auto out = rig.process();
    // Dividing by perSample turns the first output value back into a file sample index.
    const double heard = out.getSample (0, 0) / perSample;

    EXPECT_NEAR (heard, before * fileRate, 1.0) << c.name;

    // And it plays on from there at the file's pace.
    const double next = out.getSample (0, c.restartBlockSize - 1) / perSample;
    // Across the block the file advances fileRate / restartRate per output, e.g. 479 * 44100 /
    // 96000 ≈ 220 for the 96 kHz, 480-sample case.
    EXPECT_NEAR (next - heard, (c.restartBlockSize - 1) * fileRate / c.restartRate, 1.0) << c.name;
    EXPECT_NEAR (p.transportSource.getCurrentPosition() * fileRate, heard + c.restartBlockSize * fileRate / c.restartRate, 1.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Table, PlaybackRestart, ::testing::Values (
    RestartCase { "converted, restarted at the same rate", 48000.0, 48000.0, 512, true },
    RestartCase { "converted, restarted at the file's rate", 48000.0, 44100.0, 256, true },
    RestartCase { "converted, restarted at another rate", 48000.0, 96000.0, 480, true },
    RestartCase { "converted and stopped, restarted at the file's rate", 48000.0, 44100.0, 512, false },
    RestartCase { "at the file's rate, restarted at the same rate", 44100.0, 44100.0, 512, true },
    RestartCase { "at the file's rate, restarted at another rate", 44100.0, 48000.0, 300, true },
    RestartCase { "at the file's rate and stopped, restarted at another rate", 44100.0, 22050.0, 512, false }),
    NamedCase{});
