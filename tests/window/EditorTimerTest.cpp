/*
 * Tests what the editor's timer tick does. TimerFixture stops the editor's own timer, so every
 * tick() is a direct call to timerCallback made between feeding audio and checking results. The
 * tests check how much of the analysis FIFO one tick drains, what reaches the oscilloscope ring
 * and the sonogram history, when the views follow the processor's sample rate, and how the play
 * text and the position slider follow the transport. Ramps encode each frame's number in its
 * sample value, so the newest value on the scope shows how many frames arrived.
 */
#include "EditorTestSupport.h"

using editortest::EditorFixture;
using editortest::samePixels;

namespace
{
    // A fixture whose timer never fires by itself: every tick is the test's.
    struct TimerFixture : EditorFixture
    {
        explicit TimerFixture (double sampleRate = 48000.0) : EditorFixture ({}, sampleRate)
        {
            // With the timer stopped, nothing drains the FIFO except the test's own ticks.
            editor->stopTimer();
        }

        void tick()  { editor->timerCallback(); }

        // Left rises with the frame number, right falls, so a frame's place shows in the views.
        void processRamp (int numFrames)
        {
            juce::AudioBuffer<float> ramp (2, numFrames);
            for (int i = 0; i < numFrames; ++i)
            {
                // Frame i holds (i + 1) / 65536 on the left channel; frame 8192, for example,
                // reads 8192 / 65536.
                ramp.setSample (0, i, (float) (i + 1) / 65536.0f);
                ramp.setSample (1, i, -(float) (i + 1) / 65536.0f);
            }
            process (ramp);
        }

        void processSine (int numFrames, double frequency = 1000.0)
        {
            process (makeSine (2, numFrames, 48000.0, frequency));
        }

        float lastOscilloscopeLeft() const
        {
            const auto& osc = editor->oscilloscope;
            // The newest sample sits one slot behind the write index, wrapping around: a write
            // index of 0 gives ringLength - 1.
            const int last = (osc.getWriteIndex() + OscilloscopeComponent::ringLength - 1) % OscilloscopeComponent::ringLength;
            return osc.getLeftBuffer()[(size_t) last];
        }

        playlistfixtures::TempFolder folder;
    };

    // A waterfall set up as the editor sets up its own.
    struct ReferenceWaterfall : WaterfallComponent
    {
        ReferenceWaterfall()
        {
            setSampleRate (48000.0);
            setDecibelRange (-100.0f, 0.0f);
            setFrequencyRange (20.0f, 20000.0f);
        }
    };
}

TEST (EditorTimer, ABacklogLeavesAtMost8192FramesPerTick)
{
    TimerFixture f;
    // 10000 frames are queued. The first tick takes 8192 of them, leaving 10000 - 8192 = 1808.
    f.processRamp (10000);
    ASSERT_EQ (f.processor.analysisFifo.fifoNumReady.load(), 10000);

    f.tick();
    EXPECT_EQ (f.processor.analysisFifo.fifoNumReady.load(), 1808);
    EXPECT_FLOAT_EQ (f.lastOscilloscopeLeft(), 8192.0f / 65536.0f);

    f.tick();
    EXPECT_EQ (f.processor.analysisFifo.fifoNumReady.load(), 0);
    EXPECT_FLOAT_EQ (f.lastOscilloscopeLeft(), 10000.0f / 65536.0f);
    const auto& right = f.editor->oscilloscope.getRightBuffer();
    EXPECT_FLOAT_EQ (right[(size_t) ((f.editor->oscilloscope.getWriteIndex() + 4095) % 4096)], -10000.0f / 65536.0f);

    const int writeIndex = f.editor->oscilloscope.getWriteIndex();
    // A tick with an empty FIFO must leave the oscilloscope's write index unchanged.
    f.tick();
    EXPECT_EQ (f.editor->oscilloscope.getWriteIndex(), writeIndex);
}

TEST (EditorTimer, OneSonogramRowPerTickWithTheLastFramesLevels)
{
    TimerFixture f;

    // Three spectrum frames' worth in one tick: one row, of the last frame.
    f.processSine (3 * 512);
    f.tick();

    ReferenceWaterfall expected;
    expected.pushSpectrum (f.editor->spectrum.getLeftDecibels(), f.editor->spectrum.getRightDecibels());
    EXPECT_TRUE (samePixels (f.editor->waterfall.getHistoryImage(), expected.getHistoryImage()));

    // The same once more, at another frequency, so the rows differ.
    f.processSine (3 * 512, 5000.0);
    f.tick();
    expected.pushSpectrum (f.editor->spectrum.getLeftDecibels(), f.editor->spectrum.getRightDecibels());
    EXPECT_TRUE (samePixels (f.editor->waterfall.getHistoryImage(), expected.getHistoryImage()));
}

TEST (EditorTimer, FramesThatCompleteNoSpectrumFrameAddNoRowButReachTheScope)
{
    TimerFixture f;
    const auto before = f.editor->waterfall.getHistoryImage().createCopy();

    // 300 frames are too few to complete a spectrum frame, so the history keeps its earlier pixels
    // while the scope still receives all 300.
    f.processRamp (300);
    f.tick();
    EXPECT_TRUE (samePixels (f.editor->waterfall.getHistoryImage(), before));
    EXPECT_FLOAT_EQ (f.lastOscilloscopeLeft(), 300.0f / 65536.0f);

    // An empty FIFO feeds nothing either.
    f.tick();
    EXPECT_TRUE (samePixels (f.editor->waterfall.getHistoryImage(), before));
    EXPECT_EQ (f.editor->oscilloscope.getWriteIndex(), 300);
}

TEST (EditorTimer, ViewsFollowAPositiveProcessorRateOnly)
{
    TimerFixture f;

    f.processor.setRateAndBufferSizeDetails (96000.0, 512);
    f.tick();
    // Bin 1 is the sample rate divided by 2048; at 96000 that gives 46.875 Hz.
    EXPECT_FLOAT_EQ (f.editor->spectrum.binToFrequency (1), 96000.0f / 2048.0f);

    // Zero, negative and NaN rates are ignored, so the bin keeps its 96 kHz spacing.
    for (double rate : { 0.0, -1.0, std::nan ("") })
    {
        f.processor.setRateAndBufferSizeDetails (rate, 512);
        f.tick();
        EXPECT_FLOAT_EQ (f.editor->spectrum.binToFrequency (1), 96000.0f / 2048.0f) << rate;
    }
}

TEST (EditorTimer, PlayTextAndPositionFollowALoadedFile)
{
    TimerFixture f;
    auto& e = *f.editor;
    // One second at 48 kHz.
    const auto song = f.folder.writeSamples ("song.wav", 48000.0, 2, 48000, [] (int, int) { return 0.1f; });
    f.processor.loadFile (song);
    ASSERT_TRUE (f.processor.fileLoaded.load());

    auto& transport = f.processor.transportSource;
    transport.start();
    f.tick();
    EXPECT_EQ (e.playButton.getButtonText(), "Pause");
    EXPECT_EQ (e.positionSlider.getValue(), 0.0);

    // 24000 frames of processing move the transport halfway through the 48000-frame file.
    f.processSilence (24000);
    f.tick();
    EXPECT_NEAR (e.positionSlider.getValue(), 0.5, 0.0011);

    transport.stop();
    f.tick();
    EXPECT_EQ (e.playButton.getButtonText(), "Play");

    // Played to its end, the transport stops by itself.
    transport.start();
    // 24000 + 30000 = 54000 frames is more than the file's 48000, so the transport runs off its
    // end.
    f.processSilence (30000);
    f.tick();
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (e.playButton.getButtonText(), "Play");
    EXPECT_NEAR (e.positionSlider.getValue(), 1.0, 0.0011);
}

TEST (EditorTimer, DawSyncKeepsTheSliderButNotThePlayText)
{
    TimerFixture f;
    auto& e = *f.editor;
    f.processor.loadFile (f.folder.writeConstant ("song.wav", 0.1f));
    f.processor.setDawSyncEnabled (true);

    // With DAW sync on, the slider keeps the value set here while the play text still follows the
    // transport.
    e.positionSlider.setValue (0.7, juce::dontSendNotification);
    f.processor.transportSource.start();
    f.tick();
    EXPECT_EQ (e.playButton.getButtonText(), "Pause");
    EXPECT_DOUBLE_EQ (e.positionSlider.getValue(), 0.7);
}

TEST (EditorTimer, NoFileLeavesPlayTextAndSliderAlone)
{
    TimerFixture f;
    auto& e = *f.editor;
    e.playButton.setButtonText ("Pause");
    e.positionSlider.setValue (0.3, juce::dontSendNotification);

    f.processSilence (512);
    f.tick();
    EXPECT_EQ (e.playButton.getButtonText(), "Pause");
    EXPECT_DOUBLE_EQ (e.positionSlider.getValue(), 0.3);
}

TEST (EditorTimer, ATransportWithoutRateOrLengthPutsTheSliderAtZero)
{
    // Never prepared: the transport's rate is 0, so its length reads 0.
    TimerFixture f (0.0);
    auto& e = *f.editor;
    f.processor.loadFile (f.folder.writeConstant ("song.wav", 0.1f));
    ASSERT_TRUE (f.processor.fileLoaded.load());
    ASSERT_EQ (f.processor.transportSource.getLengthInSeconds(), 0.0);

    e.positionSlider.setValue (0.5, juce::dontSendNotification);
    f.tick();
    EXPECT_EQ (e.positionSlider.getValue(), 0.0);
    EXPECT_EQ (e.playButton.getButtonText(), "Play");
}

TEST (EditorTimer, TheRunningTimerDrainsTheFifoByItself)
{
    // The plain fixture keeps its timer running, so only the message loop drains the FIFO here.
    // All 2048 frames must reach the scope.
    EditorFixture f;
    f.processSilence (2048);
    ASSERT_TRUE (editortest::pumpUntil ([&f] { return f.processor.analysisFifo.fifoNumReady.load() == 0; }, 2000));
    EXPECT_EQ (f.editor->oscilloscope.getWriteIndex(), 2048);
}
