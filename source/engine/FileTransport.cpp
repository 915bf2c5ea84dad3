#include "FileTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double noSeek = std::numeric_limits<double>::quiet_NaN();

    // Keeps a seek's sample position well inside int64 whatever time a host sends.
    constexpr double maxSeekSamples = 4.0e15;
}

namespace
{
    // A damaged float file holds NaN or infinities; a single one would spread
    // through the rate conversion and poison everything after the device.
    void zeroNonFinite (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
    {
        if (buffer.hasBeenCleared())
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c, startSample);

            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    // How many outputs an alignment may look ahead for one whose time falls on
    // an input sample: enough to find it exactly for every common pair of rates.
    constexpr int alignmentSearch = 1024;
}

// Feeds the converter from the attached source: silence before the file's
// start and after its end, the file's samples (finite ones only) in between.
class FileTransport::SourceInput : public RateConverter::Input
{
public:
    explicit SourceInput (FileTransport& ownerToFeed) : owner (ownerToFeed) {}

    void read (float* const* channels, int count, int numSamples) override
    {
        for (int c = 0; c < count; ++c)
            std::fill (channels[c], channels[c] + numSamples, 0.0f);

        auto* source = owner.source;
        const juce::int64 first = owner.converter->getInputCount() + owner.fileOffset;
        const juce::int64 from = std::max<juce::int64> (first, 0);
        const juce::int64 to = std::min<juce::int64> (first + numSamples, owner.sourceLength.load());

        if (source == nullptr || from >= to)
            return;

        if (source->getNextReadPosition() != from)
            source->setNextReadPosition (from);

        // Refers to the converter's memory; up to 32 channels need no allocation.
        juce::AudioBuffer<float> block (channels, count, numSamples);
        const int offset = (int) (from - first), length = (int) (to - from);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, offset, length));
        zeroNonFinite (block, offset, length);
    }

private:
    FileTransport& owner;
};

FileTransport::FileTransport()
    : converterInput (std::make_unique<SourceInput> (*this)),
      pendingSeekSeconds (noSeek)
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

    juce::int64 newLength = 0;
    std::unique_ptr<RateConverter> newConverter;
    DecodeAheadReader* newDecodeAhead = nullptr;

    if (auto* readerSource = dynamic_cast<juce::AudioFormatReaderSource*> (newSource))
        newDecodeAhead = dynamic_cast<DecodeAheadReader*> (readerSource->getAudioFormatReader());

    const double newRate = sourceSampleRateToCorrectFor > 0.0 ? sourceSampleRateToCorrectFor : 0.0;
    const int newChannels = juce::jlimit (1, RateConverter::maxChannels, maxNumChannels);

    if (newSource != nullptr)
    {
        newLength = newSource->getTotalLength();

        // Not attached yet, so no render can be reading it.
        newSource->setNextReadPosition (0);

        if (prepared)
        {
            newSource->prepareToPlay (blockSize, deviceRate.load());
            newConverter = makeConverter (newRate, newChannels);
        }
    }

    {
        const juce::ScopedLock sl (renderLock);

        // The old converter is only swapped out here; it goes after the lock.
        std::swap (converter, newConverter);
        source = newSource;
        decodeAhead = newDecodeAhead;
        numChannels = newChannels;
        converted.setSize (numChannels, juce::jmax (1, blockSize), false, false, true);
        sourceRate = newRate;
        sourceLength = newLength;
        pendingSeekSeconds = noSeek;
        positionSeconds = 0.0;
        alignmentPending = converter != nullptr;
        alignmentTarget = 0;
        state = newSource != nullptr ? hasSourceBit : 0;
    }

    keepAsSpare (std::move (newConverter));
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
    std::unique_ptr<RateConverter> newConverter;

    {
        const juce::ScopedLock sl (renderLock);

        blockSize = samplesPerBlockExpected;
        deviceRate = sampleRate;
        prepared = sampleRate > 0.0;
        converted.setSize (numChannels, juce::jmax (1, blockSize), false, false, true);

        if (source != nullptr && prepared)
            source->prepareToPlay (samplesPerBlockExpected, sampleRate);

        if (source != nullptr && prepared)
            newConverter = makeConverter (sourceRate.load(), numChannels);

        // Where the file was, in its own samples, whatever played it so far: a
        // converter read ahead of what was heard.
        const double resumeAt = pendingSeekSeconds.load();
        const double heard = std::isnan (resumeAt) ? positionSeconds.load() : resumeAt;
        alignmentTarget = (juce::int64) std::llround (juce::jlimit (-maxSeekSamples, maxSeekSamples, heard * rateOfSource()));
        alignmentPending = newConverter != nullptr;

        // The source itself read as far ahead as the converter did, whether that
        // converter is still here or went with releaseResources.
        if (source != nullptr && prepared && newConverter == nullptr && std::isnan (resumeAt))
            source->setNextReadPosition (alignmentTarget);

        std::swap (converter, newConverter);
    }

    keepAsSpare (std::move (newConverter));
}

void FileTransport::releaseResources()
{
    std::unique_ptr<RateConverter> oldConverter;

    {
        const juce::ScopedLock sl (renderLock);

        if (source != nullptr)
            source->releaseResources();

        std::swap (converter, oldConverter);
        prepared = false;
    }

    keepAsSpare (std::move (oldConverter));
}

void FileTransport::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const juce::ScopedTryLock sl (renderLock);

    if (! sl.isLocked() || source == nullptr || ! prepared)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (converter != nullptr)
        renderConverted (info);
    else
        renderDirect (info);

    publishPosition();
}

void FileTransport::renderDirect (const juce::AudioSourceChannelInfo& info)
{
    const double seek = pendingSeekSeconds.exchange (noSeek);

    if (! std::isnan (seek))
    {
        const double samples = juce::jlimit (-maxSeekSamples, maxSeekSamples, seek * rateOfSource());
        source->setNextReadPosition ((juce::int64) samples);
    }

    // Once: a start meanwhile must not render what was not checked.
    const bool playing = isPlaying();

    if (! sourceReadyFor (source->getNextReadPosition(), info.numSamples, playing) || ! playing)
    {
        info.clearActiveBufferRegion();
        return;
    }

    source->getNextAudioBlock (info);
    zeroNonFinite (*info.buffer, info.startSample, info.numSamples);

    if (source->getNextReadPosition() >= sourceLength.load() && ! source->isLooping())
        stopWithoutWaiting();
}

void FileTransport::renderConverted (const juce::AudioSourceChannelInfo& info)
{
    const double seek = pendingSeekSeconds.exchange (noSeek);

    if (! std::isnan (seek))
    {
        alignmentPending = true;
        alignmentTarget = (juce::int64) std::llround (juce::jlimit (-maxSeekSamples, maxSeekSamples, seek * rateOfSource()));
    }

    const bool playing = isPlaying();
    const auto alignment = alignmentPending ? planAlignment (alignmentTarget) : Alignment { 0, fileOffset };
    const auto firstInput = converter->getInputCount() + alignment.offset;
    const auto inputEnd = converter->inputNeededFor (alignment.skip + (playing ? info.numSamples : 0)) + alignment.offset;

    if (! sourceReadyFor (firstInput, inputEnd - firstInput, playing))
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (alignmentPending)
    {
        alignmentPending = false;
        alignConverter (alignment);
    }

    if (! playing)
    {
        info.clearActiveBufferRegion();
        return;
    }

    auto& output = *info.buffer;
    const int channelsOut = output.getNumChannels();

    for (int done = 0; done < info.numSamples;)
    {
        const int piece = juce::jmin (converted.getNumSamples(), info.numSamples - done);
        converter->render (*converterInput, converted, 0, piece);

        for (int c = 0; c < channelsOut; ++c)
        {
            if (c < numChannels)
                output.copyFrom (c, info.startSample + done, converted, c, 0, piece);
            else
                output.clear (c, info.startSample + done, piece);
        }

        done += piece;
    }

    // Stops once the converter's ringing after the file's last sample is out.
    if (convertedFileTime() >= (double) (sourceLength.load() + converter->getHalfSpan()))
        stopWithoutWaiting();
}

FileTransport::Alignment FileTransport::planAlignment (juce::int64 fileSample) const noexcept
{
    // The outputs from k on reach back no further than the next input to be
    // fed: nothing of what played before is heard in them.
    const double perOutput = converter->getInputPerOutput();
    const auto next = converter->getInputCount();
    const auto earliest = juce::jmax (converter->getOutputCount(),
                                      (juce::int64) std::ceil ((double) (next + converter->getHalfSpan()) / perOutput));

    // Of those, the first whose time falls on an input sample (or the nearest
    // to one): the file's sample is then heard itself, not its neighbourhood.
    auto best = earliest;
    double bestError = 1.0;

    for (auto k = earliest; k < earliest + alignmentSearch && bestError > 1.0e-9; ++k)
    {
        const double time = (double) k * perOutput;
        const double error = std::abs (time - std::round (time));

        if (error < bestError)
        {
            best = k;
            bestError = error;
        }
    }

    return { best - converter->getOutputCount(), fileSample - (juce::int64) std::llround ((double) best * perOutput) };
}

void FileTransport::alignConverter (const Alignment& alignment) noexcept
{
    fileOffset = alignment.offset;
    converter->skip (*converterInput, alignment.skip);
}

bool FileTransport::sourceReadyFor (juce::int64 fileStart, juce::int64 numSamples, bool playing) noexcept
{
    if (decodeAhead == nullptr || decodeAhead->isReadyFor (fileStart, numSamples))
        return true;

    if (playing)
        decodeAhead->countUnderrun();

    return false;
}

double FileTransport::convertedFileTime() const noexcept
{
    return (double) converter->getOutputCount() * converter->getInputPerOutput() + (double) fileOffset;
}

double FileTransport::rateOfSource() const noexcept
{
    // Without a rate to correct for, the source plays at the device rate.
    const double rate = sourceRate.load();
    return rate > 0.0 ? rate : deviceRate.load();
}

std::unique_ptr<RateConverter> FileTransport::makeConverter (double fromRate, int channels)
{
    // Without a rate to correct for, or at the device's own, nothing converts.
    const double toRate = deviceRate.load();
    const int block = juce::jmax (1, blockSize);

    if (fromRate <= 0.0 || toRate <= 0.0 || fromRate == toRate)
        return nullptr;

    // A recent file's converter serves the next one of the same rate: the
    // alignment that starts a file leaves nothing of the old one in it.
    for (auto& spare : spareConverters)
        if (spare != nullptr && spare->suits (fromRate, toRate, channels, block))
            return std::move (spare);

    auto made = std::make_unique<RateConverter> (fromRate, toRate, channels, block);
    return made->isValid() ? std::move (made) : nullptr;
}

void FileTransport::keepAsSpare (std::unique_ptr<RateConverter> unused)
{
    if (unused == nullptr)
        return;

    std::rotate (spareConverters.rbegin(), spareConverters.rbegin() + 1, spareConverters.rend());
    spareConverters.front() = std::move (unused);
}

void FileTransport::publishPosition() noexcept
{
    positionSeconds = (converter != nullptr ? convertedFileTime() : (double) source->getNextReadPosition()) / rateOfSource();

    // A seek requested during this render is what a caller should read back.
    const double requested = pendingSeekSeconds.load();

    if (! std::isnan (requested))
        positionSeconds = requested;
}
