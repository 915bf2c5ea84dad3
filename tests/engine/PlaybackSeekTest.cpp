#include "PlaybackRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int blockSize = 512;
    constexpr double seconds = 3.0;

    // Loud noise for the first second, then silence with a click on every
    // whole second (left positive, right negative): whatever played before a
    // seek would show in the silence, and a click lands on an output sample at
    // every rate, so the time heard can be read off exactly.
    juce::AudioBuffer<float> makeClickTrack (double rate)
    {
        juce::AudioBuffer<float> audio (2, (int) (seconds * rate) + 1);
        audio.clear();
        juce::Random random (3);

        for (int i = 0; i < (int) rate; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.8f * (random.nextFloat() - 0.5f));

        for (int second = 1; second <= (int) seconds; ++second)
        {
            audio.setSample (0, (int) (second * rate), 0.9f);
            audio.setSample (1, (int) (second * rate), -0.9f);
        }

        return audio;
    }

    // Everything the file plays from its start, block by block.
    juce::AudioBuffer<float> playAll (Rig& rig, const juce::File& file)
    {
        rig.processor.loadFile (file);
        rig.processor.transportSource.start();
        return rig.playToEnd();
    }

    float largestDifference (const juce::AudioBuffer<float>& a, int fromA, const juce::AudioBuffer<float>& b, int fromB, int length)
    {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                largest = std::max (largest, std::abs (a.getSample (c, fromA + i) - b.getSample (c, fromB + i)));
        return largest;
    }

    enum class SeekFrom { messageThread, dawSyncJump };

    struct SeekCase
    {
        const char* name;
        double fileRate, deviceRate;
        SeekFrom from;
    };
}

class PlaybackSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P (PlaybackSeek, TheFirstSampleHeardIsTheFilesSampleAtThatTime)
{
    const auto& c = GetParam();
    FixtureFolder files;
    const auto file = files.writeWav ("clicks.wav", makeClickTrack (c.fileRate), c.fileRate, 32);

    // Played straight through: what each output sample should be.
    Rig straight (c.deviceRate, blockSize);
    const auto reference = playAll (straight, file);

    Rig rig (c.deviceRate, blockSize);
    FakePlayHead host;
    auto& p = rig.processor;
    p.loadFile (file);
    p.transportSource.start();

    // Well into the noise, so the converter is full of it.
    for (int b = 0; b < 40; ++b)
        rig.process();

    for (const double target : { 2.0, 1.0, 2.5 })
    {
        if (c.from == SeekFrom::messageThread)
        {
            p.transportSource.setPosition (target);
            EXPECT_EQ (p.transportSource.getCurrentPosition(), target);
        }
        else
        {
            // The host jumps while it plays: the block moves the transport itself.
            p.setPlayHead (&host);
            p.setDawSyncEnabled (true);
            host.playing = true;
            host.timeInSeconds = target;
        }

        const auto out = rig.process();
        const int at = (int) std::lround (target * c.deviceRate);

        EXPECT_LT (largestDifference (out, 0, reference, at, blockSize), 2.0e-6f) << c.name << " at " << target << " s";

        if (target == 2.0)
        {
            // The click itself, not its neighbourhood.
            EXPECT_GT (out.getSample (0, 0), 0.5f);
            for (int i = 1; i < blockSize; ++i)
                ASSERT_LT (std::abs (out.getSample (0, i)), out.getSample (0, 0)) << i;
        }

        EXPECT_NEAR (p.transportSource.getCurrentPosition(), target + blockSize / c.deviceRate, 1.0e-6) << c.name;

        if (c.from == SeekFrom::dawSyncJump)
        {
            host.playing = false;
            rig.process();
            p.setDawSyncEnabled (false);
            p.setPlayHead (nullptr);
            p.transportSource.start();
        }
    }

    p.transportSource.stop();
}

INSTANTIATE_TEST_SUITE_P (Table, PlaybackSeek, ::testing::Values (
    SeekCase { "44100 on 48000, seek", 44100.0, 48000.0, SeekFrom::messageThread },
    SeekCase { "44100 on 48000, host jump", 44100.0, 48000.0, SeekFrom::dawSyncJump },
    SeekCase { "48000 on 44100, seek", 48000.0, 44100.0, SeekFrom::messageThread },
    SeekCase { "22050 on 96000, host jump", 22050.0, 96000.0, SeekFrom::dawSyncJump },
    SeekCase { "96000 on 88200, seek", 96000.0, 88200.0, SeekFrom::messageThread },
    SeekCase { "48000 on 48000, host jump", 48000.0, 48000.0, SeekFrom::dawSyncJump }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

TEST (PlaybackEnd, TheConvertersRingingAfterTheLastSampleIsPlayedOutBeforeTheTransportStops)
{
    // Half a second of silence ending in a click on its very last sample,
    // which falls on output sample 24000.
    FixtureFolder files;
    juce::AudioBuffer<float> audio (2, 22051);
    audio.clear();
    audio.setSample (0, 22050, 1.0f);
    audio.setSample (1, 22050, 1.0f);

    // Blocks short enough that the file's end falls on one's boundary, and its
    // ringing into the next ones.
    Rig rig (48000.0, 48);
    const auto played = playAll (rig, files.writeWav ("last.wav", audio, 44100.0, 32));
    EXPECT_FALSE (rig.processor.transportSource.isPlaying());
    ASSERT_GT (played.getNumSamples(), 24000 + 120);

    // The band-limited click is symmetric about its peak: as much of it after
    // the file's end as before.
    const auto energy = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += played.getSample (0, i) * played.getSample (0, i);
        return sum;
    };

    EXPECT_GT (played.getSample (0, 24000), 0.5f);
    EXPECT_NEAR (energy (24001, 24121), energy (23880, 24000), 1.0e-3 * energy (23880, 24000));
    EXPECT_TRUE (isSilent (rig.process()));
}

TEST (PlaybackMono, AMonoFileOfAnotherRatePlaysTheSameOnBothChannels)
{
    FixtureFolder files;
    Rig rig (48000.0, 512);
    const auto played = playAll (rig, files.writeWav ("mono.wav", makeSine (1, 22050, 44100.0, 1000.0), 44100.0, 32));

    ASSERT_GT (played.getNumSamples(), 24000);
    EXPECT_GT (played.getMagnitude (0, 0, 24000), 0.49f);
    for (int i = 0; i < played.getNumSamples(); ++i)
        ASSERT_EQ (played.getSample (0, i), played.getSample (1, i)) << i;
}

TEST (PlaybackSeek, ANextFileOfTheSameRateStartsWithNothingOfTheLastOne)
{
    // The converter of the noisy file is the one the click track gets.
    FixtureFolder files;
    const auto noisy = files.writeWav ("noise.wav", makeClickTrack (44100.0), 44100.0, 32);
    juce::AudioBuffer<float> clicks (2, 44100);
    clicks.clear();
    for (int i = 0; i < clicks.getNumSamples(); i += 4410)
        clicks.setSample (0, i, 0.5f);
    const auto next = files.writeWav ("clicks.wav", clicks, 44100.0, 32);

    Rig fresh (48000.0, blockSize);
    const auto reference = playAll (fresh, next);

    Rig rig (48000.0, blockSize);
    auto& p = rig.processor;
    p.loadFile (noisy);
    p.transportSource.start();
    for (int b = 0; b < 20; ++b)
        rig.process();

    p.loadFile (next);
    p.transportSource.start();
    for (int b = 0; b < 10; ++b)
        EXPECT_LT (largestDifference (rig.process(), 0, reference, b * blockSize, blockSize), 2.0e-6f) << "block " << b;
}
