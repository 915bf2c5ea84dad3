#pragma once

#include "PlaylistItem.h"

#include <juce_audio_formats/juce_audio_formats.h>

// What the playlist shows of a file: its duration, sample rate and layout from
// the header, and the RMS level and crest factor of its first five seconds.
// Fields that cannot be measured keep a new item's values; `file` and
// `analyzed` are left alone.
void measurePlaylistReader (juce::AudioFormatReader& reader, PlaylistItem& result);

// The same for a file, opened with a format manager of its own; a file that no
// format opens keeps every value of a new item.
PlaylistItem measurePlaylistFile (const juce::File& file);
