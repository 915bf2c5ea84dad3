#pragma once

#include <juce_graphics/juce_graphics.h>

// The light and dark palettes. The flag belongs to the process, so an editor
// rebuilt in the same process keeps the theme last chosen. Message thread only.
extern bool lightTheme;

// Each getter reads the flag at the call, so a theme change shows at the next
// paint; nothing may cache these colours.
juce::Colour getBackgroundColour();
juce::Colour getRowColour();
juce::Colour getAlternateRowColour();
juce::Colour getSelectionColour();
juce::Colour getAccentColour();

inline juce::Colour getContrastColour()
{
    return lightTheme ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}
