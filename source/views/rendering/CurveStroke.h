#pragma once

#include <juce_graphics/juce_graphics.h>

// How a channel's curve is stroked: a faint wide glow under the line, both
// with mitred joints and butt ends. The framework's stroked paths and the
// rasteriser, which finds the same outlines itself, both read these, so
// the two drawings cannot drift apart.
struct CurveStroke
{
    struct Layer
    {
        float thickness;
        juce::uint8 alpha;   // the line's own is the view's
    };

    Layer glow { 4.0f, 0x26 };
    float lineThickness = 1.5f;

    // The layers of one channel, bottom first: the glow, then the line.
    static constexpr int layersPerChannel = 2;
    Layer layer (int index, juce::uint8 lineAlpha) const noexcept
    {
        return index == 0 ? glow : Layer { lineThickness, lineAlpha };
    }

    // The framework's stroker takes the joint and end styles; the mitre
    // limit and the shortest segment are its own fixed values, restated
    // here for the rasteriser.
    static constexpr auto joint = juce::PathStrokeType::mitered;
    static constexpr auto ends = juce::PathStrokeType::butt;
    static constexpr float mitreLimitInThicknesses = 3.0f;   // beyond it, a bevel
    static constexpr float shortestSegmentSquared = 0.0001f; // (0.01 px)^2: one no longer is joined to the next

    juce::PathStrokeType strokeType (int index) const
    {
        return juce::PathStrokeType (layer (index, 0).thickness, joint, ends);
    }
};
