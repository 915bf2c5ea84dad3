#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// One playlist entry, copied by value. The measurements keep these values
// until the background analyser has processed the item.
struct PlaylistItem
{
    juce::File file;
    bool analyzed = false;
    double durationSeconds = 0.0;
    double rmsDb = -96.0;
    double crestFactor = 1.0;
    bool isStereo = false;
    double sampleRate = 0.0;
    // Measured, but no reader would open the file: the values above are not its own.
    bool unreadable = false;
    juce::Image artwork;
};
