#include "PlaylistMeasurement.h"

#include "AudioFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int secondsMeasured = 5;

    // Far more than five seconds of any real file (64 channels at 768 kHz fit);
    // a header claiming more is not worth a buffer of its size.
    constexpr juce::int64 maxSamplesMeasured = (juce::int64) 1 << 28;
}

PlaylistItem measurePlaylistFile (const juce::File& file)
{
    PlaylistItem result;
    result.file = file;

    juce::AudioFormatManager formats;
    registerPlaybackFormats (formats);

    if (const auto reader = openCheckedReader (formats, file))
        measurePlaylistReader (*reader, result);

    return result;
}

void measurePlaylistReader (juce::AudioFormatReader& reader, PlaylistItem& result)
{
    const auto rate = reader.sampleRate;
    const auto length = reader.lengthInSamples;

    // What the header says is kept wherever it makes sense, even when the
    // samples are not safe to read.
    if (std::isfinite (rate) && rate > 0.0)
    {
        result.sampleRate = rate;
        result.durationSeconds = (double) juce::jmax ((juce::int64) 0, length) / rate;
    }

    result.isStereo = reader.numChannels > 1;

    if (! isReaderSafeToRead (reader))
        return;

    const auto numChannels = (int) reader.numChannels;

    // In 64 bits: five times a huge claimed rate overflows an int.
    const auto n = std::min ((juce::int64) rate * secondsMeasured, length);

    if (n <= 0 || n * numChannels > maxSamplesMeasured)
        return;

    // Zeroed, so that samples a failed read leaves unwritten count as silence.
    juce::HeapBlock<float> storage;
    storage.calloc ((size_t) (n * numChannels));

    if (storage == nullptr)
        return;

    juce::HeapBlock<float*> channels ((size_t) numChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = storage + (size_t) c * (size_t) n;

    juce::AudioBuffer<float> buffer (channels, numChannels, (int) n);

    reader.read (&buffer, 0, (int) n, 0, true, true);

    // One running sum over all channels in turn, in single precision. A sample
    // that is not finite takes no part, so it cannot make the level or the
    // peak infinite or not a number.
    float sum = 0.0f;
    float peak = 0.0f;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        for (juce::int64 i = 0; i < n; ++i)
        {
            const auto sample = samples[i];

            if (! std::isfinite (sample))
                continue;

            sum += sample * sample;
            peak = std::max (peak, std::abs (sample));
        }
    }

    const auto mean = sum / (float) (n * numChannels);
    const auto rms = std::sqrt (mean);

    if (rms > 0.0f)
    {
        const auto rmsDb = 20.0f * std::log10 (rms);
        const auto crestFactor = peak / rms;

        // Squares of huge (finite) float samples can still add up to infinity.
        if (std::isfinite (rmsDb) && std::isfinite (crestFactor))
        {
            result.rmsDb = (double) rmsDb;
            result.crestFactor = (double) crestFactor;
        }
    }
}
