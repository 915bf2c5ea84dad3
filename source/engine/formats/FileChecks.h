#pragma once

#include <juce_core/juce_core.h>

// Checks made on a file's bytes before any of the framework's readers sees
// them. Those readers trust their headers: a chunk size past the end of the
// file, 1 bit per sample or a non-audio file under an audio name makes them
// loop for ever, divide by zero or decode junk.
namespace filechecks
{
    // What a file holds, told by its first bytes rather than by its name.
    enum class Content
    {
        unknown,
        wav,
        aiff,
        flac,
        ogg,
        mp3
    };

    Content identifyContent (juce::InputStream& stream);

    // The frames of sample data a PCM container really holds: its header's
    // claim cut to the bytes present. valid is false when the structure is
    // not one the framework's reader handles safely.
    struct PcmData
    {
        bool valid = false;
        juce::int64 framesPresent = 0;
    };

    PcmData checkWav (juce::InputStream& stream);
    PcmData checkAiff (juce::InputStream& stream);

    // FLAC: the stream description must agree with the first frame, whose
    // samples the framework's reader copies by the description's channel
    // count and block size. framesPresent is -1: the reader finds its end.
    PcmData checkFlac (juce::InputStream& stream);

    // The length of the ID3v2 tags at the stream's position (0 without one);
    // the stream is left where it was.
    juce::int64 id3v2Length (juce::InputStream& stream);

    // Where MPEG audio frames begin: a chain of consistent frame headers, each
    // exactly where the one before ends, within the first bytes after any
    // ID3v2 tag; -1 when there is none.
    juce::int64 findMpegAudioStart (juce::InputStream& stream);

    // How far junk before the first frame is looked through.
    constexpr int mpegSearchWindow = 64 * 1024;
}
