/*
 * Builds a font through FontOptions for three pairs of height and style, and checks that each font
 * keeps exactly that height and those style flags in the default sans-serif typeface.
 */
#include "window/Fonts.h"

#include <gtest/gtest.h>

TEST (FontOptions, GivesTheDefaultTypefaceAtTheHeightAndStyle)
{
    const struct { float height; int style; } cases[] = {
        { 20.0f, juce::Font::bold }, { 11.0f, juce::Font::plain }, { 12.0f, juce::Font::italic }
    };

    for (const auto& c : cases)
    {
        const juce::Font font = FontOptions (c.height, c.style);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.getStyleFlags(), c.style);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}
