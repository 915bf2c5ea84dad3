#include "PlaylistMeasurement.h"

#include "engine/formats/AudioFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{
    constexpr int secondsMeasured = 5;

    // Bounds the work for one item, not its memory: a header claiming more is
    // not worth reading for minutes.
    constexpr juce::int64 maxSamplesMeasured = (juce::int64) 1 << 28;

    constexpr int framesPerChunk = 4096;

    // One running sum and peak in single precision, fed every channel in turn
    // and each channel's samples in order. A sample that is not finite takes
    // no part, so it cannot make the level or the peak infinite or not a number.
    struct RunningLevel
    {
        float sum = 0.0f;
        float peak = 0.0f;

        void add (const float* samples, int count)
        {
            // In locals: the samples might alias the members as far as the
            // compiler knows, which would store both at every sample.
            auto runningSum = sum;
            auto runningPeak = peak;

            for (int i = 0; i < count; ++i)
            {
                const auto sample = samples[i];

                if (! std::isfinite (sample))
                    continue;

                runningSum += sample * sample;

                if (const auto magnitude = std::abs (sample); runningPeak < magnitude)
                    runningPeak = magnitude;
            }

            sum = runningSum;
            peak = runningPeak;
        }
    };

    enum class Outcome { summed, stopped, notMeasured };

    // The addition order fixes the result, so later channels wait in a cache
    // until the pass's first channel is summed; when they do not all fit, the
    // next pass reads the file again for the channels that did not.
    Outcome sumChannels (juce::AudioFormatReader& reader, juce::int64 n, RunningLevel& level,
                         const std::function<bool()>& shouldStop, std::size_t cacheBytes)
    {
        const auto numChannels = (int) reader.numChannels;
        const auto cacheable = (juce::int64) (cacheBytes / sizeof (float)) / n;
        const auto cachedPerPass = (int) std::min ((juce::int64) numChannels - 1, cacheable);

        std::vector<float> chunk;
        std::vector<float> cache;
        std::vector<int*> destinations ((size_t) numChannels);

        for (int first = 0; first < numChannels; first += 1 + cachedPerPass)
        {
            const auto cached = std::min (cachedPerPass, numChannels - 1 - first);

            try
            {
                chunk.assign ((size_t) (cached + 1) * framesPerChunk, 0.0f);
                cache.assign ((size_t) (cached * n), 0.0f);
            }
            catch (const std::bad_alloc&)
            {
                return Outcome::notMeasured;
            }

            // Channels outside this pass are not converted at all.
            std::fill (destinations.begin(), destinations.end(), nullptr);

            for (int j = 0; j <= cached; ++j)
                destinations[(size_t) (first + j)] = reinterpret_cast<int*> (chunk.data() + (size_t) j * framesPerChunk);

            for (juce::int64 position = 0; position < n; position += framesPerChunk)
            {
                if (shouldStop && shouldStop())
                    return Outcome::stopped;

                const auto count = (int) std::min ((juce::int64) framesPerChunk, n - position);

                // Zeroed, so that samples a failed read leaves unwritten count as silence.
                std::fill (chunk.begin(), chunk.end(), 0.0f);
                reader.read (destinations.data(), numChannels, position, count, false);

                for (int j = 0; j <= cached; ++j)
                {
                    auto* samples = chunk.data() + (size_t) j * framesPerChunk;

                    // In place, with the framework's own scale.
                    if (! reader.usesFloatingPointData)
                        juce::FloatVectorOperations::convertFixedToFloat (samples, reinterpret_cast<const int*> (samples),
                                                                          1.0f / (float) 0x7fffffff, count);

                    if (j == 0)
                        level.add (samples, count);
                    else
                        std::copy_n (samples, count, cache.data() + (size_t) ((j - 1) * n + position));
                }
            }

            for (int j = 0; j < cached; ++j)
                level.add (cache.data() + (size_t) (j * n), (int) n);
        }

        return Outcome::summed;
    }
}

PlaylistItem measurePlaylistFile (const juce::File& file, const std::function<bool()>& shouldStop)
{
    PlaylistItem result;
    result.file = file;

    juce::AudioFormatManager formats;
    registerPlaybackFormats (formats);

    // In the background: a stream that does not say its length is counted
    // to its end, unless asked to stop.
    if (const auto reader = openCheckedReader (formats, file, FlacLengthCount::whole (shouldStop)))
        measurePlaylistReader (*reader, result, shouldStop);
    else
        result.unreadable = true;

    return result;
}

bool measurePlaylistReader (juce::AudioFormatReader& reader, PlaylistItem& result,
                            const std::function<bool()>& shouldStop, std::size_t cacheBytes)
{
    // A refused header's figures are not the file's: 2^31 Hz is no rate.
    if (! isReaderSafeToRead (reader))
        return true;

    const auto rate = reader.sampleRate;
    const auto length = reader.lengthInSamples;

    result.sampleRate = rate;
    result.durationSeconds = (double) length / rate;
    result.isStereo = reader.numChannels > 1;

    const auto numChannels = (int) reader.numChannels;

    // In 64 bits: five times a huge claimed rate overflows an int.
    const auto n = std::min ((juce::int64) rate * secondsMeasured, length);

    if (n <= 0 || n * numChannels > maxSamplesMeasured)
        return true;

    RunningLevel level;

    const auto outcome = sumChannels (reader, n, level, shouldStop, cacheBytes);

    if (outcome != Outcome::summed)
        return outcome != Outcome::stopped;

    const auto mean = level.sum / (float) (n * numChannels);
    const auto rms = std::sqrt (mean);

    if (rms > 0.0f)
    {
        const auto rmsDb = 20.0f * std::log10 (rms);
        const auto crestFactor = level.peak / rms;

        // Squares of huge (finite) float samples can still add up to infinity.
        if (std::isfinite (rmsDb) && std::isfinite (crestFactor))
        {
            result.rmsDb = (double) rmsDb;
            result.crestFactor = (double) crestFactor;
        }
    }

    return true;
}
