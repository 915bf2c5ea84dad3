/*
 * Tests FileTransport against a spy source whose samples equal their own index, so any rendered
 * sample shows the read position. Rendering does nothing until `prepareToPlay` has run. Attaching
 * a source rewinds it and stops the transport. A seek is held until the next render applies it,
 * even while stopped, and a seek still pending never reaches a source that has been detached. The
 * concurrency tests pin down how the threads interact. `stop` waits until a render in progress has
 * left the source. A render never waits for the message thread; it outputs silence and defers its
 * seek to the next block.
 */
#include "engine/FileTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
    // A source of one second at 8 kHz whose samples are their own index, that
    // records how it is used and can hold a caller inside a call.
    struct SpySource : juce::PositionableAudioSource
    {
        // Blocks here through `onPrepare` while the message thread is inside the transport's
        // prepare.
        void prepareToPlay (int, double) override
        {
            touched();
            if (onPrepare)
                onPrepare();
        }

        void releaseResources() override { touched(); }

        // Writes `position + i` into every channel, so sample values reveal exactly where each
        // block was read from. `rendering` stays true while `onRender` holds the caller.
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            touched();
            rendering = true;
            if (onRender)
                onRender();

            const auto start = position.load();
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                for (int i = 0; i < info.numSamples; ++i)
                    info.buffer->setSample (c, info.startSample + i, (float) (start + i));

            position = start + info.numSamples;
            rendering = false;
        }

        void setNextReadPosition (juce::int64 newPosition) override
        {
            touched();
            ++seeks;
            position = newPosition;
        }

        juce::int64 getNextReadPosition() const override { touched(); return position; }
        juce::int64 getTotalLength() const override { touched(); return 8000; }
        bool isLooping() const override { return false; }

        // Every override calls this, so any use after `detached` is set is recorded in
        // `usedAfterDetach`.
        void touched() const
        {
            if (detached.load())
                usedAfterDetach = true;
        }

        std::atomic<juce::int64> position { 0 };
        std::atomic<int> seeks { 0 };
        std::atomic<bool> rendering { false };
        std::atomic<bool> detached { false };
        // Mutable because the const getters must be able to record a use as well.
        mutable std::atomic<bool> usedAfterDetach { false };
        std::function<void()> onPrepare, onRender;
    };

    constexpr double rate = 8000.0;
    constexpr int blockSize = 64;

    // Returns the first sample of the left channel, which equals the read position when the source
    // was played.
    float render (FileTransport& transport, juce::AudioBuffer<float>& buffer)
    {
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        return buffer.getSample (0, 0);
    }

    // Filled with 0.75, a value the spy never writes, so a silent render can be told apart from an
    // untouched buffer.
    juce::AudioBuffer<float> filledBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.75f, blockSize);
        return buffer;
    }
}

TEST (FileTransport, ReportsNothingAndIgnoresSeeksUntilPrepared)
{
    FileTransport transport;
    SpySource spy;
    transport.setSource (&spy, 0, nullptr, rate);
    // Before preparing, the length is 0, and a seek is dropped instead of held.
    EXPECT_EQ (transport.getLengthInSeconds(), 0.0);
    transport.setPosition (0.5);
    EXPECT_EQ (transport.getCurrentPosition(), 0.0);

    // Not prepared: a render is silent and leaves the source alone.
    transport.start();
    EXPECT_TRUE (transport.isPlaying());
    auto buffer = filledBlock();
    // `start` is accepted, but an unprepared render clears the buffer and leaves the source at 0.
    EXPECT_EQ (render (transport, buffer), 0.0f);
    EXPECT_EQ (spy.position.load(), 0);

    // Block size first, then the rate.
    transport.prepareToPlay (blockSize, rate);
    EXPECT_DOUBLE_EQ (transport.getLengthInSeconds(), 1.0);
    EXPECT_EQ (render (transport, buffer), 0.0f);
    // The first sample alone would be 0 in any case; the last sample, 63, proves that the source
    // really played.
    EXPECT_EQ (buffer.getSample (1, blockSize - 1), (float) (blockSize - 1));
    transport.setSource (nullptr);
}

TEST (FileTransport, StartNeedsASourceAndANewSourceStartsStoppedAtItsBeginning)
{
    FileTransport transport;
    transport.prepareToPlay (blockSize, rate);
    transport.start();
    EXPECT_FALSE (transport.isPlaying());

    SpySource spy;
    spy.position = 1234;
    transport.setSource (&spy, 0, nullptr, rate);
    // Attaching seeks the source back from 1234 to its start.
    EXPECT_EQ (spy.position.load(), 0);
    EXPECT_FALSE (transport.isPlaying());

    transport.start();
    auto buffer = filledBlock();
    render (transport, buffer);
    render (transport, buffer);
    EXPECT_GT (transport.getCurrentPosition(), 0.0);

    // Attaching the same source again rewinds and stops it.
    transport.setSource (&spy, 0, nullptr, rate);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (transport.getCurrentPosition(), 0.0);
    EXPECT_EQ (spy.position.load(), 0);

    transport.setSource (nullptr);
    EXPECT_EQ (transport.getLengthInSeconds(), 0.0);
    EXPECT_EQ (transport.getCurrentPosition(), 0.0);
}

TEST (FileTransport, ASeekIsAppliedByTheNextRenderOnly)
{
    FileTransport transport;
    transport.prepareToPlay (blockSize, rate);
    SpySource spy;
    transport.setSource (&spy, 0, nullptr, rate);
    // Counts the seeks made by attaching, so that only later seeks are measured.
    const int seeksAfterAttach = spy.seeks.load();

    transport.setPosition (0.5);
    // `setPosition` does not touch the source, yet `getCurrentPosition` reports the requested time
    // at once.
    EXPECT_EQ (spy.seeks.load(), seeksAfterAttach);
    EXPECT_EQ (transport.getCurrentPosition(), 0.5);

    // Applied even while stopped, so a start plays from there at once.
    auto buffer = filledBlock();
    EXPECT_EQ (render (transport, buffer), 0.0f);
    // 0.5 s at 8 kHz is sample 4000. The seek is applied although the render is silent and the
    // transport stopped.
    EXPECT_EQ (spy.position.load(), 4000);
    EXPECT_EQ (transport.getCurrentPosition(), 0.5);

    transport.start();
    EXPECT_EQ (render (transport, buffer), 4000.0f);

    // A seek and a stop in the same block: the render is silent and sits at the target.
    transport.setPosition (0.25);
    transport.stopWithoutWaiting();
    EXPECT_FALSE (transport.isPlaying());
    buffer = filledBlock();
    EXPECT_EQ (render (transport, buffer), 0.0f);
    EXPECT_EQ (buffer.getSample (1, blockSize - 1), 0.0f);
    EXPECT_EQ (spy.position.load(), 2000);

    // Times a host may send: no seek for a time that is not a number.
    transport.setPosition (std::nan (""));
    transport.setPosition (std::numeric_limits<double>::infinity());
    render (transport, buffer);
    EXPECT_EQ (spy.position.load(), 2000);
    // A huge but finite time still seeks, past the 8000-sample end, and does not wrap round to a
    // negative position.
    transport.setPosition (1.0e300);
    render (transport, buffer);
    EXPECT_GT (spy.position.load(), 8000);
    transport.setSource (nullptr);
}

TEST (FileTransport, ASeekLeftPendingNeverReachesADetachedSource)
{
    FileTransport transport;
    transport.prepareToPlay (blockSize, rate);
    auto spy = std::make_unique<SpySource>();
    SpySource next;
    transport.setSource (spy.get(), 0, nullptr, rate);
    transport.start();
    auto buffer = filledBlock();
    render (transport, buffer);

    // A seek left pending, then the source detached before any render applies it.
    transport.setPosition (0.75);
    transport.setSource (nullptr);
    spy->detached = true;

    // A seek made while no source is attached must not be applied to the old source later.
    transport.setPosition (0.5);
    render (transport, buffer);
    EXPECT_FALSE (spy->usedAfterDetach.load());
    spy.reset();

    // The next source starts at its beginning, not at the old request.
    transport.setSource (&next, 0, nullptr, rate);
    transport.start();
    // The new source plays from its sample 0, and its second sample is 1.
    EXPECT_EQ (render (transport, buffer), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 1.0f);
    transport.setSource (nullptr);
}

TEST (FileTransport, StopsByItselfAtTheEndOfTheSource)
{
    FileTransport transport;
    transport.prepareToPlay (blockSize, rate);
    SpySource spy;
    transport.setSource (&spy, 0, nullptr, rate);
    // 0.99 s is sample 7920, leaving 80 samples.
    transport.setPosition (0.99);
    transport.start();

    auto buffer = filledBlock();
    int blocks = 0;
    while (transport.isPlaying() && blocks < 10)
    {
        render (transport, buffer);
        ++blocks;
    }

    EXPECT_FALSE (transport.isPlaying());
    // 64 samples reach 7984; the second block crosses 8000, and the transport stops after it.
    EXPECT_EQ (blocks, 2); // 80 samples were left: the second block crosses the end
    EXPECT_GE (transport.getCurrentPosition(), 1.0);
    transport.setSource (nullptr);
}

TEST (FileTransportConcurrency, StopReturnsOnlyOnceTheRenderInProgressHasLeftTheSource)
{
    FileTransport transport;
    transport.prepareToPlay (blockSize, rate);
    SpySource spy;
    juce::WaitableEvent entered, release;
    // Holds the audio thread inside the source's render until the test releases it. The 10-second
    // waits keep a failing test from hanging.
    spy.onRender = [&] { entered.signal(); release.wait (10000); };
    transport.setSource (&spy, 0, nullptr, rate);
    transport.start();

    std::thread audio ([&]
    {
        auto buffer = filledBlock();
        render (transport, buffer);
    });
    // The render is now in progress and holds the source.
    ASSERT_TRUE (entered.wait (10000));

    std::atomic<bool> stopReturned { false }, renderingWhenStopReturned { true };
    std::thread message ([&]
    {
        transport.stop();
        renderingWhenStopReturned = spy.rendering.load();
        stopReturned = true;
    });

    // 50 ms for `stop` to return early, which it must not do.
    juce::Thread::sleep (50);
    EXPECT_FALSE (stopReturned.load());
    // The playing flag drops at once, although `stop` keeps waiting for the render.
    EXPECT_FALSE (transport.isPlaying());

    release.signal();
    audio.join();
    message.join();
    EXPECT_TRUE (stopReturned.load());
    // Once `stop` has returned, the render had already left the source.
    EXPECT_FALSE (renderingWhenStopReturned.load());
    transport.setSource (nullptr);
}

TEST (FileTransportConcurrency, TheAudioThreadRendersSilenceInsteadOfWaitingForTheMessageThread)
{
    FileTransport transport;
    SpySource spy;
    transport.prepareToPlay (blockSize, rate);
    transport.setSource (&spy, 0, nullptr, rate);
    transport.start();

    // The message thread holds the transport while the source prepares.
    juce::WaitableEvent entered, release;
    // Holds the message thread inside the transport's `prepareToPlay` until released.
    spy.onPrepare = [&] { entered.signal(); release.wait (10000); };
    std::thread message ([&] { transport.prepareToPlay (blockSize, rate); });
    ASSERT_TRUE (entered.wait (10000));

    std::atomic<bool> audioDone { false };
    std::atomic<float> firstSample { -1.0f }, lastSample { -1.0f };
    std::atomic<bool> stillPlayingBeforeStop { false }, playingAfterStop { true };
    std::thread audio ([&]
    {
        auto buffer = filledBlock();
        stillPlayingBeforeStop = transport.isPlaying();
        // Requests a seek while the transport is busy preparing, so this render cannot apply it.
        transport.setPosition (0.5);
        firstSample = render (transport, buffer);
        lastSample = buffer.getSample (1, blockSize - 1);
        transport.stopWithoutWaiting();
        playingAfterStop = transport.isPlaying();
        audioDone = true;
    });

    // Waits up to about five seconds; an audio thread blocked on the message thread would time out
    // here.
    for (int i = 0; i < 1000 && ! audioDone.load(); ++i)
        juce::Thread::sleep (5);

    EXPECT_TRUE (audioDone.load()) << "the audio thread waited for the message thread";
    release.signal();
    audio.join();
    message.join();

    EXPECT_TRUE (stillPlayingBeforeStop.load());
    // Both samples are 0 and not 4000 or 63, so the render was silent and did not read the source.
    EXPECT_EQ (firstSample.load(), 0.0f);
    EXPECT_EQ (lastSample.load(), 0.0f);
    EXPECT_FALSE (playingAfterStop.load());
    spy.onPrepare = nullptr;

    // The seek the blocked render could not apply is applied by the next one.
    auto buffer = filledBlock();
    transport.start();
    // The deferred seek to sample 4000 is applied by the first render once the transport is free.
    EXPECT_EQ (render (transport, buffer), 4000.0f);
    transport.setSource (nullptr);
}
