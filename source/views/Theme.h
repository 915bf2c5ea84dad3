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

// The accent for text on the rows, buttons and panels: a step lighter (dark
// theme) or darker (light theme) than the accent, so that it keeps a contrast
// of at least 4.5 : 1 on every row and button body of its theme.
juce::Colour getAccentTextColour();

inline juce::Colour getContrastColour()
{
    return lightTheme ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
}
