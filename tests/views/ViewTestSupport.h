#pragma once

#include "views/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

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

    // Contrast as the accessibility guidelines define it: relative luminances
    // of the two colours (opaque, sRGB), (lighter + 0.05) / (darker + 0.05).
    inline double relativeLuminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    inline double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    // What a reader sees of the text in a box of a rendered image: the most
    // common pixel of the box is what lies around the glyphs, and the pixel
    // that stands out most from it is the text's own colour.
    struct TextContrast
    {
        juce::Colour around, text;
        double ratio = 1.0;
        int textPixels = 0;
    };

    inline TextContrast measureTextContrast (const juce::Image& image, juce::Rectangle<int> box)
    {
        box = box.getIntersection (image.getBounds());
        std::map<juce::uint32, int> counts;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];

        TextContrast result;

        if (counts.empty())
            return result;

        const auto mostCommon = std::max_element (counts.begin(), counts.end(),
                                                  [] (const auto& a, const auto& b) { return a.second < b.second; });
        result.around = result.text = juce::Colour (mostCommon->first);

        for (const auto& [argb, count] : counts)
        {
            const auto ratio = contrastRatio (juce::Colour (argb), result.around);

            if (ratio > 1.2)
                result.textPixels += count;

            if (ratio > result.ratio)
            {
                result.ratio = ratio;
                result.text = juce::Colour (argb);
            }
        }

        return result;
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
