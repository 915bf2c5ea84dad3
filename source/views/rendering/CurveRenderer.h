#pragma once

#include <juce_graphics/juce_graphics.h>

#include "CurveStroke.h"
#include "StrokeExtents.h"

#include <array>
#include <functional>
#include <vector>

// Draws a view whose content is a background (fill, grid, labels) under the
// two channel curves (left glow, left line, right glow, right line), as the
// stroked paths of ViewFrame::strokeChannelCurves would, for polylines whose x
// never decreases. Instead of scan-converting four outlines whose edges pile
// up with every steep segment, it finds per sub-column the vertical extent of
// each stroke and accumulates exact coverage from that, so its cost follows
// the view's size and not the signal. The background is painted once into a
// kept image and the curves are composited straight into a copy of it, or,
// where the context allows, into the window's back buffer over it.
// Message thread only; the buffers are kept between paints.
class ChannelCurveRenderer
{
public:
    ChannelCurveRenderer();
    ~ChannelCurveRenderer();

    // Whatever the background's picture depends on besides the size: it is
    // painted again whenever this changes.
    using BackgroundKey = std::array<double, 8>;

    // Paints the background and the curves into g, whose origin is the
    // view's. x, leftY and rightY hold numPoints coordinates each, x
    // non-decreasing.
    void paint (juce::Graphics& g, int width, int height, const BackgroundKey& key,
                const std::function<void (juce::Graphics&)>& paintBackground,
                const float* x, const float* leftY, const float* rightY, int numPoints, juce::uint8 lineAlpha);

    // The curves through the framework's stroked paths: the reference the
    // fast path is measured against, and the drawing for contexts that scale.
    static void drawStroked (juce::Graphics& g, const float* x, const float* leftY, const float* rightY,
                             int numPoints, juce::uint8 lineAlpha, const CurveStroke& stroke = {});

    // The curves are rasterised wherever the context allows, so a picture
    // never depends on the signal's shape; a context that scales gets them
    // stroked. For comparisons a renderer can be made to stroke always, or
    // to leave its curves out; both draw everything straight into the
    // context, nothing kept.
    enum class Drawing { automatic, rasterised, stroked, omitted };
    void setDrawing (Drawing newDrawing) noexcept { drawing = newDrawing; }

    // Stroke rules other than the program's, to see both drawings follow them.
    void setStroke (const CurveStroke& newStroke) noexcept { stroke = newStroke; }

    // Horizontal samples per pixel column, per layer (left glow, left line,
    // right glow, right line): the faint glow needs fewer than the line.
    static constexpr int numLayers = 2 * CurveStroke::layersPerChannel;
    static constexpr int subColumns[numLayers] = { 4, 8, 4, 8 };

private:
    float* layerExtents (int layer) noexcept;
    void updateBackground (int newWidth, int newHeight, const BackgroundKey& key,
                           const std::function<void (juce::Graphics&)>& paintBackground);
    void traceCurves (const float* x, const float* leftY, const float* rightY, int numPoints, juce::uint8 lineAlpha);
    // Blends the four layers into the canvas, which holds the background, or
    // where target is given, writes the background with them over it there.
    void composite (const juce::Image::BitmapData* target);
    // The rows of a strip of the target in one of the layouts of
    // CurvePixels, over the background in the same layout.
    template <typename Pixels>
    void writeStrip (const juce::Image::BitmapData& target, const juce::uint8* underPixels, int underLineStride,
                     juce::Range<int> rows, int stripLeft, int stripColumns, int stripTop, int stripBottom,
                     const int* numColumnEvents) noexcept;
    // The colours the layers give at each event's coverage.
    void shadeEvents (int numEvents, juce::uint32* shades) noexcept;

    Drawing drawing = Drawing::automatic;
    CurveStroke stroke;
    int width = 0, height = 0;
    BackgroundKey backgroundKey {};
    juce::Image background, canvas;     // opaque RGB: the canvas is the background plus the curves
    std::vector<float> extents;          // per layer, per sample: top then bottom
    std::vector<StrokeExtents::KeptPoint> kept;
    static constexpr int stripWidth = 16;
    std::vector<float> coverageDeltas;           // per row, per layer; zero between columns
    std::vector<juce::uint64> eventRows;         // rows holding a step, one bit each; zero between columns
    using Float4 = float __attribute__ ((vector_size (16)));
    using Short8 = juce::uint16 __attribute__ ((vector_size (16)));
    Short8 layerChannels[4][4];                  // per layer premultiplied blue, green, red, alpha, in every lane
    std::vector<int> eventRowNumbers;            // per column of a strip, its rows holding a step, in order
    std::vector<Float4> eventCoverage;           // a column's coverage per layer from each step on
    std::vector<juce::uint32> eventShades;       // per column of a strip, the colour from each step on, premultiplied ARGB
    bool canvasHoldsBackground = false;          // but for the rows below
    std::vector<juce::Range<int>> stripDrawnRows;   // per strip, the span of rows the last curves touched
    std::vector<juce::uint32> backgroundArgb;      // the background with an alpha channel, opaque
    std::vector<juce::uint32> uniformUnder;         // per strip, per row: 1 << 24 | its RGB if the background is one colour there

    JUCE_DECLARE_NON_COPYABLE (ChannelCurveRenderer)
};
