#include "AllocationCounter.h"
#include "engine/PlaybackRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    struct RateCase
    {
        const char* name;
        double fileRate, deviceRate;
        int fileChannels, blockSize;
        double seconds = 1.5; // of the file, all of it played once
    };

    // processBlock as a device thread calls it, with the blocks a host may
    // send: the prepared size and smaller ones.
    struct CountingDevice
    {
        CountingDevice (ZorvaQuellitAudioProcessor& p, int preparedSize)
            : processor (p), sizes { preparedSize, preparedSize / 5 + 1, 1, preparedSize * 2 / 3 + 1, preparedSize }
        {
        }

        void render (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                buffer.setSize (2, sizes[b % 5], false, false, true);
                allocationCounter::start();
                processor.processBlock (buffer, midi);
                allocations += allocationCounter::stop();
                loudest = std::max (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
            }
        }

        ZorvaQuellitAudioProcessor& processor;
        const int sizes[5];
        juce::AudioBuffer<float> buffer { 2, 8192 };
        juce::MidiBuffer midi;
        long allocations = 0;
        float loudest = 0.0f;
    };
}

class RenderAllocation : public ::testing::TestWithParam<RateCase> {};

TEST_P (RenderAllocation, NoneWhilePlayingSeekingFollowingTheHostAndReachingTheEnd)
{
    const auto& c = GetParam();
    FixtureFolder files;
    const auto file = files.writeWav ("tone.wav", makeSine (c.fileChannels, (int) (c.seconds * c.fileRate), c.fileRate, 1000.0), c.fileRate);

    Rig rig (c.deviceRate, c.blockSize);
    auto& p = rig.processor;
    CountingDevice device (p, c.blockSize);
    FakePlayHead host;

    p.loadFile (file);
    p.transportSource.start();
    device.render ((int) ((c.seconds - 0.5) * c.deviceRate / c.blockSize) * 5 / 3);
    EXPECT_GT (device.loudest, 0.4f) << "nothing played";
    EXPECT_TRUE (p.transportSource.isPlaying());

    // Seeks from the message thread, also before the start and past the end.
    for (const double target : { 0.7, 0.0, -0.3, 1.2, 100.0, 0.5 })
    {
        p.transportSource.setPosition (target);
        p.transportSource.start();
        device.render (10);
    }

    // A host that jumps about while it plays: the audio thread seeks, and
    // stops the transport when the host stops.
    p.setPlayHead (&host);
    p.setDawSyncEnabled (true);
    host.playing = true;
    for (const double target : { 0.2, 1.0, 0.4, 1.45 })
    {
        host.timeInSeconds = target;
        device.render (20);
    }
    host.playing = false;
    device.render (5);
    EXPECT_FALSE (p.transportSource.isPlaying());
    p.setDawSyncEnabled (false);
    p.setPlayHead (nullptr);

    // Through the end of the file, and on once the transport has stopped there.
    p.transportSource.setPosition (c.seconds - 0.1);
    p.transportSource.start();
    device.render ((int) (0.2 * c.deviceRate / c.blockSize) * 3 + 10);
    EXPECT_FALSE (p.transportSource.isPlaying());

    EXPECT_EQ (device.allocations, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Rates, RenderAllocation, ::testing::Values (
    RateCase { "44100 on 48000", 44100.0, 48000.0, 2, 512 },
    RateCase { "8000 on 96000", 8000.0, 96000.0, 2, 512 },
    RateCase { "8000 on 96000 in blocks of 64", 8000.0, 96000.0, 2, 64 },
    RateCase { "384000 on 44100", 384000.0, 44100.0, 2, 512 },
    RateCase { "384000 on 44100 in blocks of 4096", 384000.0, 44100.0, 2, 4096 },
    RateCase { "22050 mono on 88200", 22050.0, 88200.0, 1, 256 },
    RateCase { "96000 on 88200", 96000.0, 88200.0, 2, 512 },
    RateCase { "48000 on 48000", 48000.0, 48000.0, 2, 512 },
    RateCase { "8000 on 44100 in blocks of 4096 for 30 s", 8000.0, 44100.0, 2, 4096, 30.0 }),
    [] (const auto& testCase) { return juce::String (testCase.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789").toStdString(); });

// The counter itself: it sees what its thread allocates, and only that.
TEST (AllocationCounter, SeesAllocationsOnItsOwnThreadOnly)
{
    allocationCounter::start();
    auto* block = new std::vector<int> (100);
    delete block;
    EXPECT_GE (allocationCounter::stop(), 2);

    std::atomic<bool> go { false };
    std::thread other ([&]
    {
        while (! go.load())
            std::this_thread::yield();
        std::vector<int> elsewhere (1000);
    });

    allocationCounter::start();
    go = true;
    other.join();
    EXPECT_EQ (allocationCounter::stop(), 0);
}
