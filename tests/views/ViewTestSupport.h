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

    // Counts the repaint requests of a visible component without a window: a
    // component with a cached image reports every repaint to it.
    struct RepaintCounter : juce::CachedComponentImage
    {
        int wholeComponent = 0, partial = 0;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++wholeComponent; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++partial; return true; }
        void releaseResources() override {}

        // The component owns the counter from here on.
        static RepaintCounter& attachTo (juce::Component& component)
        {
            auto* counter = new RepaintCounter();
            component.setVisible (true);
            component.setCachedComponentImage (counter);
            counter->wholeComponent = counter->partial = 0;
            return *counter;
        }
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
