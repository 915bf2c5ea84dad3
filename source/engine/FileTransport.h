#pragma once

#include "engine/formats/DecodeAheadReader.h"
#include "RateConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

// Plays one positionable source, resampled to the device rate, with the
// operations of the framework's transport source. Unlike that one it may be
// started, stopped and positioned from the audio thread as well:
//  - the render only ever try-locks; while the message thread swaps the source
//    (or waits in stop) that block is rendered as silence instead of waiting;
//  - a seek never reaches the source: it leaves a request that the next render
//    applies under the lock, to whatever source is attached by then;
//  - the playing state is one atomic, so a stop is honoured by the very next
//    render, which outputs silence straight away (no fade).
// A source whose reader decodes ahead on a thread is played exactly: a block
// whose samples are not decoded yet is silence and the position waits.
// At the source's own rate its samples pass untouched; at any other rate a
// band-limited converter, made on the message thread, renders them. Samples
// that are not finite numbers are played as silence.
class FileTransport : public juce::AudioSource
{
public:
    FileTransport();
    ~FileTransport() override;

    // Message thread. The transport does not own the source; once this returns
    // no render uses the previous one, so the caller may delete it. A new source
    // starts stopped at its beginning. Decoding always runs in the render: there
    // is no read-ahead, so the size must be 0 and the thread null.
    void setSource (juce::PositionableAudioSource* newSource,
                    int readAheadSize = 0,
                    juce::TimeSliceThread* readAheadThread = nullptr,
                    double sourceSampleRateToCorrectFor = 0.0,
                    int maxNumChannels = 2);

    // Any thread; does nothing without a source.
    void start() noexcept;

    // Message thread: when this returns, no render is using the source.
    void stop();

    // Any thread, never waits: the next render is already silent.
    void stopWithoutWaiting() noexcept;

    bool isPlaying() const noexcept;

    // Seconds of the source. Until prepareToPlay has given a rate the position
    // and length read 0 and a seek is ignored, as with the framework's transport.
    // The position is the time in the source of the next sample to be rendered.
    double getCurrentPosition() const noexcept;
    void setPosition (double newPositionInSeconds) noexcept;
    double getLengthInSeconds() const noexcept;

    // Message thread, never during a render. Block size first, then the rate.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    // Audio thread.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    static constexpr int hasSourceBit = 1;
    static constexpr int playingBit = 2;

    class SourceInput;

    double rateOfSource() const noexcept;
    // Message thread.
    std::unique_ptr<RateConverter> makeConverter (double fromRate, int channels);
    void keepAsSpare (std::unique_ptr<RateConverter> unused);
    void renderDirect (const juce::AudioSourceChannelInfo& info);
    void renderConverted (const juce::AudioSourceChannelInfo& info);
    // Where the converter must go to start afresh at a file sample: the outputs
    // it drops first, and the file sample its next input then carries less its index.
    struct Alignment
    {
        juce::int64 skip, offset;
    };
    Alignment planAlignment (juce::int64 fileSample) const noexcept;
    void alignConverter (const Alignment& alignment) noexcept;
    // With a source that decodes ahead: whether what the render is about to
    // read is there; a playing block held for it counts as an underrun.
    bool sourceReadyFor (juce::int64 fileStart, juce::int64 numSamples, bool playing) noexcept;
    double convertedFileTime() const noexcept;
    void publishPosition() noexcept;

    // Held by the render for its whole length (try-lock only) and by the message
    // thread while it swaps sources, prepares or waits in stop.
    juce::CriticalSection renderLock;

    // Guarded by renderLock; written on the message thread only.
    juce::PositionableAudioSource* source = nullptr;
    // The source's reader when it decodes ahead; the render then holds its
    // place, silent, until the samples it needs are decoded.
    DecodeAheadReader* decodeAhead = nullptr;
    std::unique_ptr<RateConverter> converter;
    const std::unique_ptr<SourceInput> converterInput;
    juce::AudioBuffer<float> converted;
    bool prepared = false;
    int blockSize = 0;
    int numChannels = 2;

    // The converters last taken out of use, the latest first; message thread
    // only. Two, so that a playlist of two rates makes none anew.
    std::array<std::unique_ptr<RateConverter>, 2> spareConverters;

    // Converted playback, guarded by renderLock: the file sample that the
    // converter's input sample j carries is j + fileOffset; a pending alignment
    // makes the next render start the converter afresh at that file sample.
    juce::int64 fileOffset = 0;
    bool alignmentPending = false;
    juce::int64 alignmentTarget = 0;

    std::atomic<int> state { 0 };
    std::atomic<double> deviceRate { 0.0 };
    std::atomic<double> sourceRate { 0.0 };
    std::atomic<juce::int64> sourceLength { 0 };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<double> pendingSeekSeconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTransport)
};
