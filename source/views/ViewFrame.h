#pragma once

#include <juce_graphics/juce_graphics.h>

#include "views/rendering/CurveStroke.h"

#include <cstring>

// The frame the analysis views share. A view's paint uses it in this order:
//
//     const auto w = (float) getWidth(), h = (float) getHeight();
//     ViewFrame::fillBackground (g);                  // not the waterfall
//     g.setColour (ViewFrame::gridColour());
//     ViewFrame::drawVerticalGridLine (g, x, h);      // per line; x, y as float,
//     ViewFrame::drawHorizontalGridLine (g, y, w);    // truncated here
//     ... labels in ViewFrame::labelColour(), then the grid colour again ...
//     ViewFrame::strokeChannelCurves (g, leftPath, rightPath, lineAlpha);
//     ViewFrame::drawTitleAndBorder (g, "VIEW TITLE", w, h);
//
// Channel colours for anything else (the waterfall's mix) come from
// ViewFrame::channelColour (0 or 1).
namespace ViewFrame
{
    constexpr juce::uint8 titlePlateAlpha = 0xe6;

    // Channel 0 (left) is cyan, channel 1 (right) orange; parsed at every call.
    juce::Colour channelColour (int channel);

    juce::Colour gridColour();
    juce::Colour labelColour();
    juce::Colour borderColour();

    // The palette's background over the whole clip area.
    void fillBackground (juce::Graphics& g);

    // One-pixel lines in the current colour across the full height or width.
    // The position is truncated toward zero (37.9 lands in column 37); an
    // empty extent draws nothing.
    void drawVerticalGridLine (juce::Graphics& g, float x, float height);
    void drawHorizontalGridLine (juce::Graphics& g, float y, float width);

    // Left glow, left line, right glow, right line, so the right channel
    // lies on top.
    void strokeChannelCurves (juce::Graphics& g, const juce::Path& left, const juce::Path& right,
                              juce::uint8 lineAlpha, const CurveStroke& stroke = {});

    // The title in the top-left corner, then the one-pixel border; nothing is
    // drawn after these.
    void drawTitle (juce::Graphics& g, const juce::String& title);
    void drawBorder (juce::Graphics& g, float width, float height);
    void drawTitleAndBorder (juce::Graphics& g, const juce::String& title, float width, float height);

    // Stores the value and tells whether it differs, bit for bit, from what
    // the member held: a setter that changes nothing must not repaint, and a
    // NaN that stays a NaN changes nothing either.
    template <typename Value>
    bool storeIfChanged (Value& member, Value value) noexcept
    {
        if (std::memcmp (&member, &value, sizeof (Value)) == 0)
            return false;

        member = value;
        return true;
    }
}
