/*
 * Tests how the processor follows a host's transport when DAW sync is on. It starts and stops the
 * loaded file with the host, seeks to the host's time on start or on drift, and leaves the
 * transport alone when sync is off, no file is loaded or the host gives no position. Each test
 * drives the processor block by block through SyncRig, whose fake play head the test sets. The
 * loaded ramp file's samples name their own frame numbers, so an output block shows exactly where
 * in the file playback is.
 */
#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace
{
    constexpr double rate = 8000.0;
    constexpr int blockSize = 64;
    // A power of two, so a frame index times step is exact in float; the last frame, 95999, gives
    // about 0.73.
    constexpr float step = 1.0f / 131072.0f;

    // Twelve seconds whose left sample is its frame index times step (exact in
    // float), so each output sample tells which frame of the file it is.
    juce::AudioBuffer<float> makeRamp()
    {
        juce::AudioBuffer<float> audio (2, (int) (12 * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            audio.setSample (0, i, (float) i * step);
            audio.setSample (1, i, -(float) i * step);
        }
        return audio;
    }

    // The members are declared so that the fixture files and the play head are built before the
    // processor and destroyed after it. The processor therefore never outlives the file it loaded
    // or the play head it holds.
    struct SyncRig
    {
        SyncRig()
        {
            processor.setPlayConfigDetails (2, 2, rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
            processor.setPlayHead (&host);
            ramp = files.writeWav ("ramp.wav", makeRamp(), rate, 32);
        }

        // Detaches the play head before any member is destroyed.
        ~SyncRig() { processor.setPlayHead (nullptr); }

        juce::AudioBuffer<float> process()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            // The input is filled with 0.5, so a silent result proves the processor wrote its own
            // output instead of passing the input through.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, blockSize);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            return buffer;
        }

        void loadRampWithSync()
        {
            processor.loadFile (ramp);
            processor.setDawSyncEnabled (true);
        }

        // The file frame that an output sample came from.
        static int frameOf (const juce::AudioBuffer<float>& out, int i) { return (int) std::lround (out.getSample (0, i) / step); }

        FixtureFolder files;
        juce::File ramp;
        FakePlayHead host;
        ZorvaQuellitAudioProcessor processor;
    };
}

TEST (DawSync, SwitchingItOnWithoutAFileChangesOnlyTheFlag)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.host.playing = true;

    p.setDawSyncEnabled (true);
    EXPECT_TRUE (p.dawSyncEnabled.load());
    EXPECT_FALSE (p.fileLoaded.load());
    EXPECT_FALSE (p.playFromFile.load());

    // A playing host has nothing to start.
    rig.process();
    EXPECT_FALSE (p.transportSource.isPlaying());

    p.setDawSyncEnabled (false);
    EXPECT_FALSE (p.dawSyncEnabled.load());
    EXPECT_FALSE (p.fileLoaded.load());
}

TEST (DawSync, SwitchingItOffStopsTheFileWhereItIsAndKeepsItLoaded)
{
    SyncRig rig;
    auto& p = rig.processor;
    p.loadFile (rig.ramp);
    p.setDawSyncEnabled (true);
    EXPECT_TRUE (p.playFromFile.load());

    rig.host.playing = true;
    rig.host.timeInSeconds = 5.0;
    for (int b = 0; b < 4; ++b)
        rig.process();
    ASSERT_TRUE (p.transportSource.isPlaying());
    const double position = p.transportSource.getCurrentPosition();
    // Four blocks of 64 at 8000 Hz add 0.032 s to the 5 s start; the tolerance of 8 samples is 1
    // ms.
    EXPECT_NEAR (position, 5.0 + 4 * blockSize / rate, 8 / rate);

    p.setDawSyncEnabled (false);
    EXPECT_FALSE (p.dawSyncEnabled.load());
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_TRUE (p.fileLoaded.load());
    EXPECT_TRUE (p.playFromFile.load());
    EXPECT_EQ (p.currentFileName, "ramp.wav");
    EXPECT_EQ (p.transportSource.getCurrentPosition(), position);

    // The host still plays, but no longer drives the file.
    EXPECT_TRUE (isSilent (rig.process()));
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_EQ (p.transportSource.getCurrentPosition(), position);
}

TEST (DawSync, AHostStartingAtTenSecondsStartsAndMovesTheFileInTheSameBlock)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();
    rig.host.playing = true;
    rig.host.timeInSeconds = 10.0;

    const auto out = rig.process();
    EXPECT_TRUE (p.transportSource.isPlaying());
    // 10 s at 8000 Hz is frame 80000. The seek and the start both land in this first block, so its
    // first sample already comes from there.
    EXPECT_EQ (SyncRig::frameOf (out, 0), 80000);
    EXPECT_EQ (SyncRig::frameOf (out, blockSize - 1), 80000 + blockSize - 1);
    EXPECT_EQ (out.getSample (1, 0), -out.getSample (0, 0));
}

TEST (DawSync, SeeksOnlyWhenTheHostDriftsMoreThanFiftyMilliseconds)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();
    rig.host.playing = true;
    rig.host.timeInSeconds = 10.03;
    auto out = rig.process();
    ASSERT_EQ (SyncRig::frameOf (out, 0), 80240);
    // The frame where playback would continue if no seek happened.
    int nextFrame = SyncRig::frameOf (out, blockSize - 1) + 1;

    struct Step { double drift; bool seeks; };
    // Drifts of 40 and -45 ms stay inside the 50 ms window and play on. Drifts of 60 and -300 ms
    // seek to the host's time, truncated to a frame. A zero drift after a seek plays on.
    for (const auto& s : { Step { 0.04, false }, Step { -0.045, false }, Step { 0.06, true }, Step { -0.3, true }, Step { 0.0, false } })
    {
        const double hostTime = p.transportSource.getCurrentPosition() + s.drift;
        rig.host.timeInSeconds = hostTime;
        out = rig.process();

        const int expected = s.seeks ? (int) (hostTime * rate) : nextFrame;
        EXPECT_EQ (SyncRig::frameOf (out, 0), expected) << "drift " << s.drift;
        nextFrame = SyncRig::frameOf (out, blockSize - 1) + 1;
    }
}

TEST (DawSync, AHostStoppingStopsTheFileInThatBlockWithoutWaiting)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();

    // Several trials; a stop that waits for a render would never be this fast.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int trial = 0; trial < 5; ++trial)
    {
        rig.host.playing = true;
        rig.host.timeInSeconds = 1.0 + trial;
        ASSERT_FALSE (isSilent (rig.process()));
        ASSERT_TRUE (p.transportSource.isPlaying());
        const double position = p.transportSource.getCurrentPosition();
        float l, r;
        // Empties the analysis ring, so the count below holds only the frames of the stopping
        // block.
        while (p.analysisFifo.popFrame (l, r)) {}

        rig.host.playing = false;
        const auto started = std::chrono::steady_clock::now();
        const auto out = rig.process();
        fastest = std::min (fastest, std::chrono::steady_clock::now() - started);

        EXPECT_FALSE (p.transportSource.isPlaying());
        EXPECT_TRUE (isSilent (out));
        // The stopping block still feeds one block of zero frames into the analysis ring.
        int frames = 0;
        while (p.analysisFifo.popFrame (l, r))
        {
            ++frames;
            ASSERT_TRUE (l == 0.0f && r == 0.0f);
        }
        EXPECT_EQ (frames, blockSize);
        EXPECT_EQ (p.transportSource.getCurrentPosition(), position);
        EXPECT_TRUE (p.fileLoaded.load());
    }

    // Only the fastest of five trials is checked, so one slow scheduling slice cannot fail the
    // test.
    EXPECT_LT (std::chrono::duration<double> (fastest).count(), 0.001);
}

// A named setup that should make the processor ignore a playing host.
struct IgnoredCase
{
    const char* name;
    std::function<void (SyncRig&)> arrange;
};

class DawSyncIgnored : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P (DawSyncIgnored, LeavesTheTransportAlone)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();
    rig.host.playing = true;
    rig.host.timeInSeconds = 3.0;
    GetParam().arrange (rig);

    for (int b = 0; b < 3; ++b)
        rig.process();

    EXPECT_FALSE (p.transportSource.isPlaying());
    // Position 0 shows there was no seek to the host's 3 s either.
    EXPECT_EQ (p.transportSource.getCurrentPosition(), 0.0);
}

// Each case's name, with spaces removed, becomes its test name, because test names may not contain
// spaces.
INSTANTIATE_TEST_SUITE_P (Table, DawSyncIgnored, ::testing::Values (
    IgnoredCase { "sync off", [] (SyncRig& r) { r.processor.setDawSyncEnabled (false); } },
    IgnoredCase { "no file", [] (SyncRig& r) { r.processor.clearLoadedFile(); } },
    IgnoredCase { "no play head", [] (SyncRig& r) { r.processor.setPlayHead (nullptr); } },
    IgnoredCase { "no position", [] (SyncRig& r) { r.host.hasPosition = false; } }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });

TEST (DawSync, APositionWithoutATimeStartsButNeverSeeks)
{
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();
    rig.host.playing = true;
    rig.host.hasTime = false;

    const auto out = rig.process();
    EXPECT_TRUE (p.transportSource.isPlaying());
    // Without a time, the file starts where it is, at frame 0, and each sample follows on.
    EXPECT_EQ (SyncRig::frameOf (out, 0), 0);
    EXPECT_EQ (SyncRig::frameOf (out, 10), 10);
}

TEST (DawSync, AHostThatNeverPlaysStopsPlaybackStartedElsewhereInTheNextBlock)
{
    // The stand-alone shell's play head: a time, never a playing state.
    SyncRig rig;
    auto& p = rig.processor;
    rig.loadRampWithSync();
    rig.host.playing = false;
    rig.host.timeInSeconds = 7.0;

    // Started directly, with the host not playing at 7 s.
    p.transportSource.start();
    EXPECT_TRUE (p.transportSource.isPlaying());
    EXPECT_TRUE (isSilent (rig.process()));
    EXPECT_FALSE (p.transportSource.isPlaying());
    // The stop comes before any of the file is rendered, so the position stays at 0 and the host's
    // 7 s is never sought.
    EXPECT_EQ (p.transportSource.getCurrentPosition(), 0.0);
}
