#pragma once

#include "AllocationCounter.h"
#include "engine/PlaybackRig.h"

#include <algorithm>

// processBlock as a device thread calls it, with the blocks a host may send:
// the prepared size and smaller ones. Counts what each block allocates.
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

// Loads the file and plays it as a user and a host would: from the first
// block on, seeks both ways from the message thread (also before the start
// and past the end), a host jumping about while it plays and then stopping,
// and on through the end of the file. Returns the allocations of every block.
inline long renderAllocations (ZorvaQuellitAudioProcessor& p, const juce::File& file, double seconds,
                               double deviceRate, int blockSize)
{
    CountingDevice device (p, blockSize);
    FakePlayHead host;

    p.loadFile (file);
    EXPECT_TRUE (p.fileLoaded.load()) << file.getFileName();
    p.transportSource.start();
    device.render ((int) ((seconds - 0.5) * deviceRate / blockSize) * 5 / 3);
    EXPECT_GT (device.loudest, 0.4f) << "nothing played";
    EXPECT_TRUE (p.transportSource.isPlaying());

    for (const double target : { 0.7, 0.0, -0.3, 1.2, 100.0, 0.5 })
    {
        p.transportSource.setPosition (target);
        p.transportSource.start();
        device.render (10);
    }

    p.setPlayHead (&host);
    p.setDawSyncEnabled (true);
    host.playing = true;
    for (const double target : { 0.2, 1.0, 0.4, seconds - 0.05 })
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
    p.transportSource.setPosition (seconds - 0.1);
    p.transportSource.start();
    device.render ((int) (0.2 * deviceRate / blockSize) * 3 + 10);

    // A decoder running ahead may still be catching up with the last seek.
    for (int wait = 0; wait < 200 && p.transportSource.isPlaying(); ++wait)
    {
        juce::Thread::sleep (5);
        device.render (1);
    }

    EXPECT_FALSE (p.transportSource.isPlaying());
    return device.allocations;
}
