#include "AllocationCounter.h"
#include "engine/formats/FlacFixtures.h"
#include "engine/PlaybackRig.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace
{
    // Plays the loaded file of `seconds` as a user and a host would: from the
    // start, seeks back and forth, a host's jumps, through the end. Returns
    // the allocations counted on the rendering thread.
    long allocationsPlaying (ZorvaQuellitAudioProcessor& p, double seconds, double deviceRate, int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        long allocations = 0;

        auto render = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                allocationCounter::start();
                p.processBlock (buffer, midi);
                allocations += allocationCounter::stop();
                loudest = std::max (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
            }
        };

        p.transportSource.start();
        render (120);
        EXPECT_GT (loudest, 0.4f) << "nothing played";

        for (const double target : { 0.3, seconds - 0.8, 0.0, seconds / 2 })
        {
            p.transportSource.setPosition (target);
            p.transportSource.start();
            render (10);
        }

        FakePlayHead host;
        p.setPlayHead (&host);
        p.setDawSyncEnabled (true);
        host.playing = true;

        for (const double target : { 0.2, seconds - 0.5, 0.9, seconds - 0.05 })
        {
            host.timeInSeconds = target;
            render (20);
        }

        host.playing = false;
        render (3);
        p.setDawSyncEnabled (false);
        p.setPlayHead (nullptr);

        p.transportSource.setPosition (seconds - 0.2);
        p.transportSource.start();
        render ((int) (0.4 * deviceRate / blockSize));
        EXPECT_FALSE (p.transportSource.isPlaying()) << "the end was not reached";
        return allocations;
    }

    struct FlacCase
    {
        const char* name;
        int channels, bits;
        double fileRate, deviceRate;
        bool unknownLength;
    };
}

class FlacRenderAllocation : public ::testing::TestWithParam<FlacCase> {};

// The decoder's buffers are made when the file is opened: the render neither
// grows them on the first frame, on a seek either way, on a host's jumps, nor
// at the end of the file.
TEST_P (FlacRenderAllocation, NoneFromTheFirstBlockToTheEnd)
{
    const auto& c = GetParam();
    constexpr double seconds = 3.0;
    FixtureFolder files;
    const auto file = flacfixtures::write (files, "tone.flac", makeSine (c.channels, (int) (seconds * c.fileRate), c.fileRate, 1000.0),
                                           c.fileRate, c.bits, c.unknownLength);
    ASSERT_TRUE (file.existsAsFile());

    Rig rig (c.deviceRate, 512);
    rig.processor.loadFile (file);
    ASSERT_TRUE (rig.processor.fileLoaded.load());
    ASSERT_NEAR (rig.processor.transportSource.getLengthInSeconds(), seconds, 1.0e-9);
    EXPECT_EQ (allocationsPlaying (rig.processor, seconds, c.deviceRate, 512), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Files, FlacRenderAllocation, ::testing::Values (
    FlacCase { "16-bit stereo at its own rate", 2, 16, 44100.0, 44100.0, false },
    FlacCase { "16-bit stereo on 48000", 2, 16, 44100.0, 48000.0, false },
    FlacCase { "24-bit mono at its own rate", 1, 24, 48000.0, 48000.0, false },
    FlacCase { "24-bit mono on 44100", 1, 24, 48000.0, 44100.0, false },
    FlacCase { "16-bit stereo of unknown length on 48000", 2, 16, 44100.0, 48000.0, true },
    FlacCase { "24-bit mono of unknown length at its own rate", 1, 24, 48000.0, 48000.0, true }),
    NamedCase{});

// Frames with more channels, more bits or longer blocks than the stream
// around them play as silence, and the decoder needs no more memory for them.
TEST (FlacRenderAllocation, NoneForFramesUnlikeTheirStream)
{
    FixtureFolder files;
    juce::FlacAudioFormat flac;
    const auto stereo = crafted::read (files.write ("s.flac", flac, makeSine (2, 3 * 44100, 44100.0, 440.0), 44100.0, 16));
    const auto eight = crafted::read (files.write ("e.flac", flac, makeSine (8, 44100, 44100.0, 440.0), 44100.0, 24));
    const auto s = crafted::flacFrameOffsets (stereo), e = crafted::flacFrameOffsets (eight);
    ASSERT_GE (s.size(), 30u);
    ASSERT_GE (e.size(), 8u);

    crafted::Bytes spliced (stereo.begin(), stereo.begin() + (long) s[3]);
    spliced.insert (spliced.end(), eight.begin() + (long) e[3], eight.begin() + (long) e[4]);
    spliced.insert (spliced.end(), stereo.begin() + (long) s[4], stereo.end());
    const auto file = crafted::write (files.file ("spliced.flac"), spliced);

    Rig rig (48000.0, 512);
    rig.processor.loadFile (file);
    ASSERT_TRUE (rig.processor.fileLoaded.load());
    EXPECT_EQ (allocationsPlaying (rig.processor, 3.0, 48000.0, 512), 0);
}

// The finest residual partitions, which need the decoder's largest tables.
TEST (FlacRenderAllocation, NoneForTheFinestPartitions)
{
    FixtureFolder files;
    const auto file = crafted::write (files.file ("partitions.flac"), flacfixtures::finestPartitions (5, 48000.0, 1000.0));
    const auto seconds = 5 * 32768 / 48000.0;

    Rig rig (48000.0, 512);
    rig.processor.loadFile (file);
    ASSERT_TRUE (rig.processor.fileLoaded.load());
    ASSERT_DOUBLE_EQ (rig.processor.transportSource.getLengthInSeconds(), seconds);
    EXPECT_EQ (allocationsPlaying (rig.processor, seconds, 48000.0, 512), 0);
}
