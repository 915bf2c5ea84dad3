#pragma once

#include "views/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace viewtest
{
    // Restores the dark theme after a test, since the flag is process-wide.
    struct ThemeGuard
    {
        ThemeGuard() { lightTheme = false; }
        ~ThemeGuard() { lightTheme = false; }
    };

    inline juce::Image makeImage (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    }

    // Renders the component as the framework would, without a window.
    inline juce::Image render (juce::Component& component)
    {
        auto image = makeImage (component.getWidth(), component.getHeight());
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    // The renderer rounds when blending, so compare per channel with a margin.
    inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        const int diffs[] = { actual.getAlpha() - expected.getAlpha(), actual.getRed() - expected.getRed(),
                              actual.getGreen() - expected.getGreen(), actual.getBlue() - expected.getBlue() };
        for (auto d : diffs)
            if (std::abs (d) > tolerance)
                return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true)
                                                     << ", expected " << expected.toDisplayString (true);
        return ::testing::AssertionSuccess();
    }

    inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                                 int tolerance = 2)
    {
        auto result = coloursNear (image.getPixelAt (x, y), expected, tolerance);
        if (! result)
            result << " at (" << x << ", " << y << ")";
        return result;
    }
}
