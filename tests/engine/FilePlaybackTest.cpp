/*
 * Tests how the processor swaps its live input for a loaded audio file. Each test builds fixture
 * files in a temporary folder, drives the processor through a Rig one block at a time, and
 * compares the output with the framework's own decode of the same file. The state a file load sets
 * is read through four members that must agree: `fileLoaded`, `playFromFile`, `currentFileName`
 * and `readerSource`. The transport is started, stopped and moved directly, the way the editor
 * does it. The tests cover every playback state, reloads, every supported format, other sample
 * rates, device restarts and unreadable files.
 */
#include "AudioFixtures.h"
#include "PlaybackRig.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    // Rising zero crossings per second over the middle of a channel.
    double measuredFrequency (const juce::AudioBuffer<float>& audio, int channel, double sampleRate)
    {
        // Only the middle three fifths are measured, so a converter's start-up and ringing at
        // either end do not move the count. For 24000 samples, that is samples 4800 to 19200.
        const int from = audio.getNumSamples() / 5, to = audio.getNumSamples() * 4 / 5;
        int first = -1, last = -1, crossings = 0;

        for (int i = from + 1; i < to; ++i)
        {
            if (audio.getSample (channel, i - 1) < 0.0f && audio.getSample (channel, i) >= 0.0f)
            {
                // The first crossing only anchors the span, so `crossings` counts whole periods
                // between `first` and `last`. At 1 kHz and 48 kHz the crossings are 48 samples
                // apart, so 299 periods over 14352 samples give 299 * 48000 / 14352 = 1000 Hz.
                if (first < 0)
                    first = i;
                else
                    ++crossings;
                last = i;
            }
        }

        // Returns 0 when there are fewer than two crossings, which also avoids dividing by zero.
        return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
    }

    // Scans backwards over every channel and returns the last sample louder than 1e-3, or -1 when
    // the buffer is silent throughout.
    int lastNonSilentIndex (const juce::AudioBuffer<float>& audio)
    {
        for (int i = audio.getNumSamples(); --i >= 0;)
            for (int c = 0; c < audio.getNumChannels(); ++c)
                if (std::abs (audio.getSample (c, i)) > 1.0e-3f)
                    return i;
        return -1;
    }

    // The full "no file" state; all four members and the transport have to agree.
    void expectNoFileLoaded (ZorvaQuellitAudioProcessor& p)
    {
        EXPECT_FALSE (p.fileLoaded.load());
        EXPECT_FALSE (p.playFromFile.load());
        EXPECT_EQ (p.currentFileName, "");
        EXPECT_EQ (p.readerSource, nullptr);
        EXPECT_FALSE (p.transportSource.isPlaying());
    }
}

TEST (FilePlayback, LoadedFileReplacesTheInputThroughEveryState)
{
    FixtureFolder files;
    Rig rig;
    auto& p = rig.processor;
    const auto file = files.writeWav ("tone.wav", makeSine (2, 48000, 48000.0, 440.0), 48000.0);
    // Decoded before loading, so that the comparisons below rest on the framework's decode and not
    // on the processor's.
    const auto decoded = decode (p, file);

    // No file: the input passes.
    EXPECT_TRUE (equals (rig.process(), rig.input));
    // Drains the analysis frames of the pass-through block, so that the next check sees only the
    // frames of the stopped-file block.
    popAll (p.analysisFifo);

    // Loaded and stopped: silence, also in the frames the views get.
    p.loadFile (file);
    EXPECT_TRUE (p.fileLoaded.load());
    EXPECT_TRUE (p.playFromFile.load());
    EXPECT_EQ (p.currentFileName, "tone.wav");
    ASSERT_NE (p.readerSource, nullptr);
    EXPECT_FALSE (p.readerSource->isLooping());
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_EQ (p.transportSource.getCurrentPosition(), 0.0);
    EXPECT_DOUBLE_EQ (p.transportSource.getLengthInSeconds(), 1.0);
    EXPECT_TRUE (isSilent (rig.process()));
    const auto frames = popAll (p.analysisFifo);
    // One frame per sample of the rig's 512-sample block; every frame must be zero, not the input.
    ASSERT_EQ (frames.size(), 512u);
    for (const auto& f : frames)
        ASSERT_TRUE (f.first == 0.0f && f.second == 0.0f);

    // Playing: the file's samples from its start, block after block.
    p.transportSource.start();
    // Three consecutive blocks must match samples 0 to 1535 exactly, so no samples are dropped or
    // repeated at block edges.
    for (int b = 0; b < 3; ++b)
    {
        const auto out = rig.process();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (c, i), decoded.getSample (c, b * 512 + i)) << b << "/" << c << "/" << i;
    }

    // Stopped: silence, and the position is kept for the next start.
    p.transportSource.stop();
    const double stoppedAt = p.transportSource.getCurrentPosition();
    // Three blocks of 512 at 48 kHz is 0.032 s; up to 8 samples of slack are allowed.
    EXPECT_NEAR (stoppedAt, 3 * 512 / 48000.0, 8 / 48000.0);
    EXPECT_TRUE (isSilent (rig.process()));
    // A silent render while stopped must not advance the position.
    EXPECT_EQ (p.transportSource.getCurrentPosition(), stoppedAt);
    p.transportSource.start();
    // Restarting resumes at sample 1536, exactly where the third block ended.
    EXPECT_EQ (rig.process().getSample (0, 0), decoded.getSample (0, 3 * 512));

    // Cleared while playing: live input again from the next block on.
    p.clearLoadedFile();
    expectNoFileLoaded (p);
    EXPECT_TRUE (equals (rig.process(), rig.input));
}

TEST (FilePlayback, LoadingAnotherFileStopsTheOldOneAndWaitsAtTheNewStart)
{
    FixtureFolder files;
    Rig rig;
    auto& p = rig.processor;
    const auto first = files.writeWav ("first.wav", makeSine (2, 48000, 48000.0, 440.0), 48000.0);
    // Half a second at a quarter of the level, so its length and samples cannot be mistaken for
    // the first file.
    const auto second = files.writeWav ("second.wav", makeSine (2, 24000, 48000.0, 1000.0, 0.25f), 48000.0);

    p.loadFile (first);
    p.transportSource.start();
    for (int b = 0; b < 10; ++b)
        rig.process();
    // Ten blocks of 512 reach about 0.107 s, so a reset to 0 below can only come from the new
    // load.
    ASSERT_GT (p.transportSource.getCurrentPosition(), 0.1);

    p.loadFile (second);
    EXPECT_FALSE (p.transportSource.isPlaying());
    EXPECT_EQ (p.currentFileName, "second.wav");
    EXPECT_EQ (p.transportSource.getCurrentPosition(), 0.0);
    EXPECT_DOUBLE_EQ (p.transportSource.getLengthInSeconds(), 0.5);
    // A new file waits stopped at its start, so the output is silent and not the live input.
    EXPECT_TRUE (isSilent (rig.process()));

    p.transportSource.start();
    const auto out = rig.process();
    const auto decoded = decode (p, second);
    EXPECT_EQ (out.getSample (0, 0), decoded.getSample (0, 0));
    EXPECT_EQ (out.getSample (1, 100), decoded.getSample (1, 100));
}

struct FormatCase
{
    const char* name;
    const char* fileName;
    int numChannels;
    // Ogg and MP3 may report up to 0.05 s and 0.1 s more than the 0.5 s written.
    double lengthTolerance; // seconds: lossy codecs pad their frames
    // Zero in every case: playback must reproduce the decode exactly.
    float matchTolerance;   // against the framework's own decode of the file
};

class FilePlaybackFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P (FilePlaybackFormats, PlaysTheWholeFileAtItsPitch)
{
    const auto& c = GetParam();
    FixtureFolder files;
    Rig rig;
    auto& p = rig.processor;

    constexpr double fileRate = 48000.0;
    // 24000 samples at 48 kHz is 0.5 s of 1 kHz.
    const auto audio = makeSine (c.numChannels, 24000, fileRate, 1000.0);
    const juce::String name (c.fileName);
    juce::File file;

    if (name.endsWith (".mp3"))
    {
        // Skipped rather than failed when no MP3 encoder is available to make the fixture.
        if (! FixtureFolder::commandExists ("lame"))
            GTEST_SKIP() << "the lame encoder is not installed (Debian package: lame); no MP3 fixture can be made";
        file = files.writeMp3 (name, audio, fileRate);
    }
    else if (name.endsWith (".wav"))
        file = files.writeWav (name, audio, fileRate);
    else if (name.endsWith (".aiff"))
    {
        juce::AiffAudioFormat aiff;
        file = files.write (name, aiff, audio, fileRate, 24);
    }
    else if (name.endsWith (".flac"))
    {
        juce::FlacAudioFormat flac;
        file = files.write (name, flac, audio, fileRate, 16);
    }
    else if (name.endsWith (".ogg"))
    {
        juce::OggVorbisAudioFormat ogg;
        file = files.write (name, ogg, audio, fileRate, 16, 6);
    }
    // A file extension that none of the branches handle leaves `file` invalid, and the test fails
    // here.
    ASSERT_TRUE (file.existsAsFile()) << c.name;

    p.loadFile (file);
    ASSERT_TRUE (p.fileLoaded.load()) << c.name;
    EXPECT_EQ (p.currentFileName, name);
    EXPECT_NEAR (p.transportSource.getLengthInSeconds(), 0.5, c.lengthTolerance);

    p.transportSource.start();
    const auto played = rig.playToEnd();
    // `playToEnd` returns only after the end of the file has stopped the transport by itself.
    EXPECT_FALSE (p.transportSource.isPlaying());

    // What played is the decoded file, on both output channels (a mono file on both).
    const auto decoded = decode (p, file);
    // Both output channels are checked, so a mono file must be copied to the right channel as well
    // as the left.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (measuredFrequency (played, ch, fileRate), 1000.0, 5.0) << c.name << " channel " << ch;
        // Every 97th sample up to 20000 is checked, spread over most of the half second.
        for (int i = 0; i < 20000; i += 97)
            ASSERT_NEAR (played.getSample (ch, i), decoded.getSample (ch, i), c.matchTolerance) << c.name << " " << ch << "/" << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, FilePlaybackFormats, ::testing::Values (
    FormatCase { "WAV 16-bit", "tone.wav", 2, 1.0e-9, 0.0f },
    FormatCase { "mono WAV", "mono.wav", 1, 1.0e-9, 0.0f },
    FormatCase { "AIFF 24-bit", "tone.aiff", 2, 1.0e-9, 0.0f },
    FormatCase { "FLAC", "tone.flac", 2, 1.0e-9, 0.0f },
    FormatCase { "Ogg Vorbis", "tone.ogg", 2, 0.05, 0.0f },
    FormatCase { "MP3", "tone.mp3", 2, 0.1, 0.0f }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString(); });

class FilePlaybackResampling : public ::testing::TestWithParam<double> {};

TEST_P (FilePlaybackResampling, AFileOfAnotherRatePlaysForItsOwnLengthAtItsOwnPitch)
{
    const double fileRate = GetParam();
    FixtureFolder files;
    // A 480-sample block, which divides neither file length evenly.
    Rig rig (48000.0, 480);
    auto& p = rig.processor;

    // Half a second of 1 kHz.
    p.loadFile (files.writeWav ("tone.wav", makeSine (2, (int) (fileRate / 2), fileRate, 1000.0), fileRate));
    ASSERT_TRUE (p.fileLoaded.load());
    EXPECT_DOUBLE_EQ (p.transportSource.getLengthInSeconds(), 0.5);

    p.transportSource.start();
    const auto played = rig.playToEnd();

    // The end of the file stopped the transport, within a block of its length.
    EXPECT_FALSE (p.transportSource.isPlaying());
    // Half a second on the 48 kHz device is 24000 output samples; the last block may overshoot by
    // up to 480.
    EXPECT_NEAR (played.getNumSamples(), 24000, 480);
    // The file's last samples are heard, then at most the converter's ringing.
    EXPECT_GE (lastNonSilentIndex (played), 24000 - 16);
    EXPECT_LE (lastNonSilentIndex (played), 24000 + 96);
    EXPECT_NEAR (measuredFrequency (played, 0, 48000.0), 1000.0, 2.0);
    EXPECT_NEAR (measuredFrequency (played, 1, 48000.0), 1000.0, 2.0);
    // The position has reached the file's end and was not reset when the transport stopped.
    EXPECT_GE (p.transportSource.getCurrentPosition(), 0.5);

    // Stopped at the end: silence, the file still loaded.
    EXPECT_TRUE (isSilent (rig.process()));
    EXPECT_TRUE (p.fileLoaded.load());
}

// Rates below, at and above the device rate, named for example "22050Hz".
INSTANTIATE_TEST_SUITE_P (Rates, FilePlaybackResampling, ::testing::Values (22050.0, 44100.0, 96000.0),
    [] (const auto& testCase) { return std::to_string ((int) testCase.param) + "Hz"; });

TEST (FilePlayback, PrepareGivesTheTransportTheDeviceRate)
{
    // A 48 kHz file on a 96 kHz device takes twice as many output frames.
    FixtureFolder files;
    // A 256-sample block at 96 kHz.
    Rig rig (96000.0, 256);
    auto& p = rig.processor;
    p.loadFile (files.writeWav ("tone.wav", makeSine (2, 4800, 48000.0, 1000.0), 48000.0));
    // 4800 samples at 48 kHz is 0.1 s, independent of the device rate.
    EXPECT_DOUBLE_EQ (p.transportSource.getLengthInSeconds(), 0.1);

    p.transportSource.start();
    const auto played = rig.playToEnd();
    // At 96 kHz the 0.1 s covers 9600 output frames; the 192-frame slack is 2 ms of ringing.
    EXPECT_GE (lastNonSilentIndex (played), 9600 - 16);
    EXPECT_LE (lastNonSilentIndex (played), 9600 + 192);
    EXPECT_NEAR (measuredFrequency (played, 0, 96000.0), 1000.0, 2.0);

    // The device restarts at another rate with the file still loaded.
    p.prepareToPlay (44100.0, 256);
    // The first pass stopped at the end, so the file is rewound before it plays again.
    p.transportSource.setPosition (0.0);
    p.transportSource.start();
    const auto replayed = rig.playToEnd();
    // At 44.1 kHz the 0.1 s covers 4410 frames, and 88 frames is again about 2 ms.
    EXPECT_GE (lastNonSilentIndex (replayed), 4410 - 16);
    EXPECT_LE (lastNonSilentIndex (replayed), 4410 + 88);
    EXPECT_NEAR (measuredFrequency (replayed, 0, 44100.0), 1000.0, 2.0);
}

TEST (FilePlayback, ADeviceRestartKeepsTheFilePlayingFromWhereItWas)
{
    FixtureFolder files;
    Rig rig;
    auto& p = rig.processor;
    const auto file = files.writeWav ("tone.wav", makeSine (2, 48000, 48000.0, 440.0), 48000.0);
    const auto decoded = decode (p, file);

    p.loadFile (file);
    p.transportSource.start();
    for (int b = 0; b < 3; ++b)
        rig.process();

    // What a device does when it stops and opens again.
    p.releaseResources();
    // The same rate and block size as before, so only the release and prepare cycle is under test.
    p.prepareToPlay (48000.0, 512);

    EXPECT_TRUE (p.fileLoaded.load());
    EXPECT_TRUE (p.playFromFile.load());
    EXPECT_EQ (p.currentFileName, "tone.wav");
    // The transport keeps running across the restart; nothing here calls `start` again.
    EXPECT_TRUE (p.transportSource.isPlaying());

    // The resume point is read from the transport itself and checked to lie within 8 samples of
    // 1536.
    const auto resumeAt = (int) std::lround (p.transportSource.getCurrentPosition() * 48000.0);
    EXPECT_NEAR (resumeAt, 3 * 512, 8);
    const auto out = rig.process();
    // The first and last samples of the next block must continue the file from that exact sample.
    EXPECT_EQ (out.getSample (0, 0), decoded.getSample (0, resumeAt));
    EXPECT_EQ (out.getSample (1, 511), decoded.getSample (1, resumeAt + 511));
}

struct UnreadableCase
{
    const char* name;
    // Builds the unreadable path inside the test's fixture folder.
    std::function<juce::File (const FixtureFolder&)> make;
};

class FilePlaybackUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P (FilePlaybackUnreadable, LeavesNoFileLoadedAndTheInputPassesAgain)
{
    FixtureFolder files;
    Rig rig;
    auto& p = rig.processor;
    p.loadFile (files.writeWav ("good.wav", makeSine (2, 48000, 48000.0, 440.0), 48000.0));
    ASSERT_TRUE (p.fileLoaded.load());
    p.transportSource.start();
    // A good file is playing when the unreadable load arrives, so the load must also tear down a
    // running transport.
    rig.process();

    p.loadFile (GetParam().make (files));
    expectNoFileLoaded (p);
    // A length of 0 shows that the transport holds no source any longer.
    EXPECT_EQ (p.transportSource.getLengthInSeconds(), 0.0);
    EXPECT_TRUE (equals (rig.process(), rig.input)) << GetParam().name;

    // Starting without a source does nothing.
    p.transportSource.start();
    // With no source, `start` has no effect.
    EXPECT_FALSE (p.transportSource.isPlaying());
}

INSTANTIATE_TEST_SUITE_P (Table, FilePlaybackUnreadable, ::testing::Values (
    UnreadableCase { "text", [] (const FixtureFolder& f)
    {
        // An audio extension on text content, so the extension alone cannot admit the file.
        auto file = f.file ("notes.wav");
        file.replaceWithText ("this is not audio at all");
        return file;
    } },
    UnreadableCase { "missing", [] (const FixtureFolder& f) { return f.file ("gone.wav"); } },
    UnreadableCase { "folder", [] (const FixtureFolder& f)
    {
        // A directory with an audio file's name.
        auto folder = f.file ("folder.wav");
        folder.createDirectory();
        return folder;
    } },
    UnreadableCase { "corrupt header", [] (const FixtureFolder& f)
    {
        // A valid file whose channel count is then made absurd.
        auto file = f.writeWav ("corrupt.wav", makeSine (2, 1000, 48000.0, 440.0), 48000.0);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        // Finds the first "fmt " chunk id; `"fmt " + 4` points just past its four characters.
        const size_t fmt = (size_t) (std::search (data, data + bytes.getSize(), "fmt ", "fmt " + 4) - data);
        // The two bytes to be overwritten must lie inside the file.
        EXPECT_LT (fmt + 12, bytes.getSize());
        // In a WAV "fmt " chunk, the channel count follows the 4-byte id, the 4-byte size and the
        // 2-byte format tag, at offset 10. Both bytes set to 0xff claim 65535 channels.
        bytes[fmt + 10] = (char) 0xff;
        bytes[fmt + 11] = (char) 0xff;
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    } }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).removeCharacters (" ").toStdString(); });

TEST (FilePlayback, ClearingWithNothingLoadedKeepsPassThrough)
{
    Rig rig;
    // Clearing when nothing is loaded must leave the no-file state intact and must not fail.
    rig.processor.clearLoadedFile();
    expectNoFileLoaded (rig.processor);
    EXPECT_TRUE (equals (rig.process(), rig.input));
}
