#pragma once

#include "FlacFileFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The formats that open files for playback and measurement: the framework's
// basic formats, then FLAC and MP3 once more, in this order.
void registerPlaybackFormats (juce::AudioFormatManager& manager);

// Some readers accept corrupt headers (billions of channels, 0 or absurd bits
// per sample, a rate of 0) and then crash or never return from read().
bool isReaderSafeToRead (const juce::AudioFormatReader& reader);

// True for a regular file or a link to one; a pipe or device named "x.wav"
// would block whoever opens it.
bool isRegularFile (const juce::File& file);

// A reader for the file, or none when the path is not a regular file, no
// format opens it, or its header is not safe to read from. A FLAC stream that
// does not say its length is counted as far as `count` allows.
std::unique_ptr<juce::AudioFormatReader> openCheckedReader (juce::AudioFormatManager& manager,
                                                            const juce::File& file,
                                                            const FlacLengthCount& count = FlacLengthCount::bounded());

// openCheckedReader for playback: a reader whose decoder allocates inside its
// own decode calls comes wrapped so that it decodes ahead on a thread of its own.
std::unique_ptr<juce::AudioFormatReader> openPlaybackReader (juce::AudioFormatManager& manager,
                                                             const juce::File& file);
