#pragma once

#include "PlaylistItem.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <functional>

// At most this much is held of later channels while the first one of a pass is
// summed; more channels than fit are read in further passes over the file.
constexpr std::size_t defaultMeasurementCacheBytes = (std::size_t) 32 << 20;

// What the playlist shows of a file: its duration, sample rate and layout from
// the header, and the RMS level and crest factor of its first five seconds.
// A reader whose header is not safe to read leaves every value of a new item;
// levels that cannot be measured keep a new item's values. `file` and
// `analyzed` are left alone. The samples are read a few thousand frames at a
// time, and `shouldStop` is asked between reads: once it says yes, nothing
// more is read and false is returned, with the levels not written.
bool measurePlaylistReader (juce::AudioFormatReader& reader, PlaylistItem& result,
                            const std::function<bool()>& shouldStop = {},
                            std::size_t cacheBytes = defaultMeasurementCacheBytes);

// The same for a file, opened with a format manager of its own; a file that no
// format opens keeps every value of a new item. A FLAC stream that does not
// say its length and must be decoded to be counted is counted to its end,
// with `shouldStop` asked between frames; stopped, it is not measured at all.
PlaylistItem measurePlaylistFile (const juce::File& file, const std::function<bool()>& shouldStop = {});
