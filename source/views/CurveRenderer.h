#pragma once

#include <juce_graphics/juce_graphics.h>

#include "views/StrokeExtents.h"

#include <vector>

// Draws the two channel curves of a view (left glow, left line, right glow,
// right line) as the stroked paths of ViewFrame::strokeChannelCurves would,
// for polylines whose x never decreases. Instead of scan-converting four
// outlines whose edges pile up with every steep segment, it finds per
// sub-column the vertical extent of each stroke and accumulates exact coverage
// from that, so its cost follows the view's size and not the signal.
// Message thread only; the buffers are kept between paints.
class ChannelCurveRenderer
{
public:
    ChannelCurveRenderer();
    ~ChannelCurveRenderer();

    // x, leftY and rightY hold numPoints coordinates each, x non-decreasing.
    // width and height are the view's, whose origin is g's origin.
    void draw (juce::Graphics& g, const float* x, const float* leftY, const float* rightY, int numPoints,
               int width, int height, juce::uint8 lineAlpha);

    // The same picture through the framework's stroked paths: the reference
    // the fast path is measured against, and the fallback for contexts that
    // scale or rotate.
    static void drawStroked (juce::Graphics& g, const float* x, const float* leftY, const float* rightY,
                             int numPoints, juce::uint8 lineAlpha);

    // Process-wide choice of drawing, for comparisons. Normally a curve that
    // travels little up and down is stroked (the framework is quicker there
    // and the picture is its own) and any other is rasterised; the views can
    // be made to do either always, or to leave their curves out.
    enum class Drawing { automatic, rasterised, stroked, omitted };
    static void setDrawing (Drawing newDrawing) noexcept;

    // Horizontal samples per pixel column, per layer (left glow, left line,
    // right glow, right line): the faint glow needs fewer than the line.
    static constexpr int subColumns[4] = { 4, 8, 4, 8 };

private:
    float* layerExtents (int layer) noexcept;
    // Writes the four layers into the overlay; returns the area they touch.
    juce::Rectangle<int> shadeOverlay (const juce::PixelARGB (&colours)[4]);

    int width = 0, height = 0;
    juce::Image overlay;
    std::vector<float> extents;          // per layer, per sample: top then bottom
    std::vector<StrokeExtents::KeptPoint> kept;
    std::vector<juce::PixelARGB> runColours;   // by the number of sub-columns covering, per layer
    juce::PixelARGB tableColours[4];
    std::vector<int> drawnTop, drawnBottom;  // rows written last time, per column

    JUCE_DECLARE_NON_COPYABLE (ChannelCurveRenderer)
};
