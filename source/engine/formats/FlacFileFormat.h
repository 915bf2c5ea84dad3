#pragma once

#include "ReadOnlyAudioFormat.h"

#include <functional>

// How far a stream that does not say its length (an encoder writing to a pipe
// leaves it so) may be decoded to count it, when its last frame does not tell.
struct FlacLengthCount
{
    // Bytes of audio read and samples per channel decoded at most; a stream
    // that needs more is refused. Both bound the time: a stream of silence
    // holds millions of samples in a few bytes.
    juce::int64 maxBytes = 0;
    juce::int64 maxSamples = 0;

    // Asked between frames; yes ends the count and refuses the stream.
    std::function<bool()> shouldStop;

    // No longer than finding the end of a stream that says its length: for
    // the message thread.
    static FlacLengthCount bounded();

    // To the end, for a background thread, unless it is asked to stop.
    static FlacLengthCount whole (std::function<bool()> shouldStop);
};

// FLAC read with libFLAC directly. The framework's reader copies every frame
// by the stream description's channel count and block size, so a frame that
// differs (its own checksums intact) makes it read and write outside its
// buffers; here such a frame plays as silence. The decoder gets every buffer
// it can ever need when the file is opened, so reading never allocates.
class FlacFileFormat final : public ReadOnlyAudioFormat
{
public:
    FlacFileFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;

    // Counts a stream of unknown length as FlacLengthCount::bounded does.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails,
                                              const FlacLengthCount& count);
};
