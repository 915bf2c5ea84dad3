/*
 * Stress test of the processor's file state across two threads. A worker thread renders 256-sample
 * blocks without pause while a fake host starts, stops and moves its play head. Meanwhile the main
 * thread loads, clears and reloads files, toggles DAW sync, and starts, seeks and stops the
 * transport. The audio thread checks every block it renders for bad samples. At the end, the
 * processor's four file-state members must describe the same state.
 */
#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// The message thread loads, clears and reloads files while another thread
// renders blocks and follows a host that starts, stops and jumps about.
TEST (FilePlaybackConcurrency, LoadingAndClearingWhileTheAudioThreadRendersAndSeeks)
{
    FixtureFolder files;
    // Three readable files at different rates and channel counts, each half a second long, plus a
    // text file with an audio name.
    const auto wav = files.writeWav ("a.wav", makeSine (2, 22050, 44100.0, 441.0), 44100.0);
    juce::FlacAudioFormat flac;
    const auto flacFile = files.write ("b.flac", flac, makeSine (1, 11025, 22050.0, 220.0), 22050.0, 16);
    juce::OggVorbisAudioFormat ogg;
    const auto oggFile = files.write ("d.ogg", ogg, makeSine (2, 22050, 44100.0, 330.0), 44100.0, 16, 5);
    const auto text = files.file ("c.wav");
    text.replaceWithText ("not audio");
    ASSERT_TRUE (wav.existsAsFile() && flacFile.existsAsFile() && oggFile.existsAsFile());

    FakePlayHead host;
    ZorvaQuellitAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // A fake play head, which the audio thread drives to imitate a host.
    processor.setPlayHead (&host);
    processor.setDawSyncEnabled (true);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, blocksWithFileAudio { 0 }, badSamples { 0 };

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        float l, r;

        while (! done.load())
        {
            // A host that plays for a while, stops, and sometimes jumps.
            const int n = blocks.load();
            // In every 15 blocks, the host is stopped for 5 and playing for 10.
            host.playing = (n / 5) % 3 != 0;
            // Every fourth block jumps to a random time up to 0.6 s, so some jumps land past the
            // 0.5 s files.
            if (n % 4 == 0)
                host.timeInSeconds = random.nextDouble() * 0.6;

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 2.0f, 256);
            processor.processBlock (buffer, midi);

            // Either the input (2.0), silence, or the file's audio (under 0.5).
            const float first = buffer.getSample (0, 0);
            if (first != 2.0f)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 0.6f)
                            ++badSamples;
                if (buffer.getMagnitude (0, 256) > 0.0f)
                    ++blocksWithFileAudio;
            }

            // Drains the analysis FIFO each block so that it never fills.
            while (processor.analysisFifo.popFrame (l, r)) {}
            ++blocks;
        }
    });

    juce::Random random (2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int rounds = 0;

    // At least 1000 rounds, then further rounds until file audio has been heard or 20 s have
    // passed.
    for (; rounds < 1000 || (blocksWithFileAudio.load() == 0 && std::chrono::steady_clock::now() < deadline); ++rounds)
    {
        // A cycle of six steps covering loads, a clear, an unreadable file and DAW-sync changes.
        switch (rounds % 6)
        {
            case 0:  processor.loadFile (wav); break;
            case 1:  processor.loadFile (flacFile); break;
            case 2:  processor.clearLoadedFile(); break;
            case 3:  processor.loadFile (text); break;
            case 4:  processor.loadFile (oggFile); processor.setDawSyncEnabled (false); break;
            default: processor.setDawSyncEnabled (true); processor.loadFile (flacFile); break;
        }

        // What the editor does meanwhile.
        processor.transportSource.start();
        processor.transportSource.setPosition (random.nextDouble() * 0.5);
        juce::ignoreUnused (processor.transportSource.getCurrentPosition(), processor.transportSource.getLengthInSeconds());
        if (random.nextInt (4) == 0)
            processor.transportSource.stop();

        // Give the audio thread time to play some of the file.
        const int target = blocks.load() + 3;
        while (blocks.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    done = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_GT (blocksWithFileAudio.load(), 0);
    // More blocks than rounds, since every round waited for three.
    EXPECT_GT (blocks.load(), rounds);

    // Whichever round came last, the state is one of the table's.
    EXPECT_EQ (processor.fileLoaded.load(), processor.readerSource != nullptr);
    EXPECT_EQ (processor.fileLoaded.load(), processor.currentFileName.isNotEmpty());
    EXPECT_EQ (processor.fileLoaded.load(), processor.playFromFile.load());
    processor.setPlayHead (nullptr);
}
