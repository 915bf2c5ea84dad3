#pragma once

#include <juce_graphics/juce_graphics.h>

// The newer framework describes a font by its options (height and style); the
// one we build on takes them straight in the font's constructor. Every font of
// the window is made through this one type, so moving to the newer framework
// is a change of this file only.
struct FontOptions
{
    FontOptions (float fontHeight, int fontStyleFlags) noexcept
        : height (fontHeight), styleFlags (fontStyleFlags) {}

    operator juce::Font() const  { return juce::Font (height, styleFlags); }

    float height;
    int styleFlags;
};
