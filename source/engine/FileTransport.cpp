#include "FileTransport.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr double noSeek = std::numeric_limits<double>::quiet_NaN();

    // Keeps a seek's sample position well inside int64 whatever time a host sends.
    constexpr double maxSeekSamples = 4.0e15;
}

// Reads the attached source and replaces what is not a finite number with 0:
// a damaged float file holds NaN or infinities, and a single one would spread
// through the rate conversion and poison everything downstream of the device.
class FileTransport::FiniteSource : public juce::PositionableAudioSource
{
public:
    explicit FiniteSource (juce::PositionableAudioSource& sourceToRead) : input (sourceToRead) {}

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override { input.prepareToPlay (samplesPerBlockExpected, sampleRate); }
    void releaseResources() override { input.releaseResources(); }

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        input.getNextAudioBlock (info);

        if (info.buffer->hasBeenCleared())
            return;

        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            auto* samples = info.buffer->getWritePointer (c, info.startSample);

            for (int i = 0; i < info.numSamples; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    void setNextReadPosition (juce::int64 newPosition) override { input.setNextReadPosition (newPosition); }
    juce::int64 getNextReadPosition() const override { return input.getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return input.getTotalLength(); }
    bool isLooping() const override { return input.isLooping(); }
    void setLooping (bool shouldLoop) override { input.setLooping (shouldLoop); }

private:
    juce::PositionableAudioSource& input;
};

FileTransport::FileTransport()
    : pendingSeekSeconds (noSeek)
{
}

FileTransport::~FileTransport()
{
    setSource (nullptr);
    releaseResources();
}

void FileTransport::setSource (juce::PositionableAudioSource* newSource,
                               int readAheadSize,
                               juce::TimeSliceThread* readAheadThread,
                               double sourceSampleRateToCorrectFor,
                               int maxNumChannels)
{
    juce::ignoreUnused (readAheadSize, readAheadThread);
    jassert (readAheadSize <= 0 && readAheadThread == nullptr);

    if (newSource == source)
    {
        if (source == nullptr)
            return;

        // Detach first, so the source is never repositioned while a render reads it.
        setSource (nullptr);
    }

    std::unique_ptr<FiniteSource> newFiniteSource;
    std::unique_ptr<juce::ResamplingAudioSource> newResampler;
    juce::int64 newLength = 0;

    if (newSource != nullptr)
    {
        newLength = newSource->getTotalLength();

        // Not attached yet, so no render can be reading it.
        newSource->setNextReadPosition (0);
        newFiniteSource = std::make_unique<FiniteSource> (*newSource);
        newResampler = std::make_unique<juce::ResamplingAudioSource> (newFiniteSource.get(), false, maxNumChannels);

        if (prepared)
        {
            const double rate = deviceRate.load();

            if (sourceSampleRateToCorrectFor > 0.0)
                newResampler->setResamplingRatio (sourceSampleRateToCorrectFor / rate);

            newResampler->prepareToPlay (blockSize, rate);
        }
    }

    {
        const juce::ScopedLock sl (renderLock);

        source = newSource;
        std::swap (finiteSource, newFiniteSource);
        std::swap (resampler, newResampler);
        sourceRate = sourceSampleRateToCorrectFor > 0.0 ? sourceSampleRateToCorrectFor : 0.0;
        sourceLength = newLength;
        pendingSeekSeconds = noSeek;
        positionSeconds = 0.0;
        state = newSource != nullptr ? hasSourceBit : 0;
    }

    // The old resampler, released and deleted outside the lock.
    if (newResampler != nullptr)
        newResampler->releaseResources();
}

void FileTransport::start() noexcept
{
    // The compare-and-swap fails if a swap has cleared the source meanwhile.
    int current = state.load();

    while (current == hasSourceBit)
        if (state.compare_exchange_weak (current, hasSourceBit | playingBit))
            return;
}

void FileTransport::stop()
{
    stopWithoutWaiting();

    // A render that started before the flag changed may still be reading the
    // source; it holds the lock until it is done.
    const juce::ScopedLock waitForRender (renderLock);
}

void FileTransport::stopWithoutWaiting() noexcept
{
    state.fetch_and (~playingBit);
}

bool FileTransport::isPlaying() const noexcept
{
    return (state.load() & playingBit) != 0;
}

double FileTransport::getCurrentPosition() const noexcept
{
    return deviceRate.load() > 0.0 ? positionSeconds.load() : 0.0;
}

void FileTransport::setPosition (double newPositionInSeconds) noexcept
{
    if (deviceRate.load() <= 0.0 || ! std::isfinite (newPositionInSeconds))
        return;

    // Request first, report second: a render finishing meanwhile re-reads the
    // request after publishing its own position (see publishPosition).
    pendingSeekSeconds = newPositionInSeconds;
    positionSeconds = newPositionInSeconds;
}

double FileTransport::getLengthInSeconds() const noexcept
{
    if (deviceRate.load() <= 0.0)
        return 0.0;

    return (double) sourceLength.load() / rateOfSource();
}

void FileTransport::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    const juce::ScopedLock sl (renderLock);

    blockSize = samplesPerBlockExpected;
    deviceRate = sampleRate;
    prepared = sampleRate > 0.0;

    if (resampler != nullptr && prepared)
    {
        if (sourceRate.load() > 0.0)
            resampler->setResamplingRatio (sourceRate.load() / sampleRate);

        resampler->prepareToPlay (samplesPerBlockExpected, sampleRate);
    }
}

void FileTransport::releaseResources()
{
    const juce::ScopedLock sl (renderLock);

    if (resampler != nullptr)
        resampler->releaseResources();

    prepared = false;
}

void FileTransport::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedTryLock sl (renderLock);

    if (! sl.isLocked() || resampler == nullptr || ! prepared)
    {
        info.clearActiveBufferRegion();
        return;
    }

    const double seek = pendingSeekSeconds.exchange (noSeek);

    if (! std::isnan (seek))
    {
        const double samples = juce::jlimit (-maxSeekSamples, maxSeekSamples, seek * rateOfSource());
        source->setNextReadPosition ((juce::int64) samples);
        resampler->flushBuffers();
    }

    if (isPlaying())
    {
        resampler->getNextAudioBlock (info);

        if (source->getNextReadPosition() > source->getTotalLength() + 1 && ! source->isLooping())
            stopWithoutWaiting();
    }
    else
    {
        info.clearActiveBufferRegion();
    }

    publishPosition();
}

double FileTransport::rateOfSource() const noexcept
{
    // Without a rate to correct for, the source plays at the device rate.
    const double rate = sourceRate.load();
    return rate > 0.0 ? rate : deviceRate.load();
}

void FileTransport::publishPosition() noexcept
{
    positionSeconds = (double) source->getNextReadPosition() / rateOfSource();

    // A seek requested during this render is what a caller should read back.
    const double requested = pendingSeekSeconds.load();

    if (! std::isnan (requested))
        positionSeconds = requested;
}
