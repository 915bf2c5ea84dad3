/*
 * Draws a view's left and right channel curves, each as a wide glow under a thinner line, either
 * as stroked paths through ViewFrame or by working out their pixel coverage itself. draw picks the
 * way. For coverage, StrokeExtents gives each of four layers, the glow and the line of each
 * channel, a top and a bottom row per sub-column of every pixel column. shadeOverlay turns those
 * into pixels of an ARGB overlay kept between calls, and only the box it touched is drawn.
 * drawnTop and drawnBottom remember the rows each column painted last, so the next paint clears
 * only those.
 */
#include "views/CurveRenderer.h"

#include "views/ViewFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // One setting for every renderer: setDrawing on any of them changes it for all.
    ChannelCurveRenderer::Drawing drawing = ChannelCurveRenderer::Drawing::automatic;

    // The stroked outlines cost about as much per scanline crossed as the
    // rasteriser costs in all; below this many view heights of vertical
    // travel (both curves together) stroking is the quicker.
    constexpr float strokedTravelLimit = 10.0f;

    // Sums the vertical steps in pixels: y = 10, 30, 20 gives 20 + 10 = 30.
    float verticalTravel (const float* y, int numPoints) noexcept
    {
        float travel = 0.0f;

        for (int i = 1; i < numPoints; ++i)
            travel += std::abs (y[i] - y[i - 1]);

        return travel;
    }

    constexpr float infinity = std::numeric_limits<float>::infinity();

    void insertionSort (int* values, int numValues) noexcept
    {
        for (int i = 1; i < numValues; ++i)
        {
            const int value = values[i];
            int j = i;

            for (; j > 0 && values[j - 1] > value; --j)
                values[j] = values[j - 1];

            values[j] = value;
        }
    }

}

ChannelCurveRenderer::ChannelCurveRenderer() = default;
ChannelCurveRenderer::~ChannelCurveRenderer() = default;

void ChannelCurveRenderer::setDrawing (Drawing newDrawing) noexcept
{
    drawing = newDrawing;
}

void ChannelCurveRenderer::drawStroked (juce::Graphics& g, const float* x, const float* leftY, const float* rightY,
                                        int numPoints, juce::uint8 lineAlpha)
{
    juce::Path paths[2];

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* y = channel == 0 ? leftY : rightY;
        auto& path = paths[channel];
        path.preallocateSpace (3 * numPoints);

        for (int i = 0; i < numPoints; ++i)
        {
            if (i == 0)
                path.startNewSubPath (x[i], y[i]);
            else
                path.lineTo (x[i], y[i]);
        }
    }

    ViewFrame::strokeChannelCurves (g, paths[0], paths[1], lineAlpha);
}

void ChannelCurveRenderer::draw (juce::Graphics& g, const float* x, const float* leftY, const float* rightY,
                                 int numPoints, int newWidth, int newHeight, juce::uint8 lineAlpha)
{
    // The coverage is worked out in the view's own pixels; a context that
    // scales would enlarge those, so it gets the stroked outlines instead.
    if (drawing == Drawing::omitted)
        return;

    // In a view 100 pixels high, curves that move 1000 pixels or more up and down between them go
    // to the coverage code when the context is unscaled; less than that is stroked.
    const bool fewCrossings = drawing == Drawing::automatic
                              && verticalTravel (leftY, numPoints) + verticalTravel (rightY, numPoints)
                                     < strokedTravelLimit * (float) newHeight;

    if (drawing == Drawing::stroked || fewCrossings || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        drawStroked (g, x, leftY, rightY, numPoints, lineAlpha);
        return;
    }

    if (newWidth <= 0 || newHeight <= 0 || numPoints < 2 || g.isClipEmpty())
        return;

    // On a new size every buffer starts over: the new overlay is clear, so drawnTop and
    // drawnBottom start at 0 with nothing to clear, and extents holds a top and a bottom per
    // sub-column of each layer.
    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        overlay = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        extents.assign ((size_t) (2 * width * (subColumns[0] + subColumns[1] + subColumns[2] + subColumns[3])), 0.0f);
        drawnTop.assign ((size_t) width, 0);
        drawnBottom.assign ((size_t) width, 0);
    }

    juce::PixelARGB colours[4];

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* y = channel == 0 ? leftY : rightY;
        const auto colour = ViewFrame::channelColour (channel);
        // kept is filled from this channel's points and serves both its glow and its line.
        StrokeExtents::keepPoints (x, y, numPoints, kept);

        for (int line = 0; line < 2; ++line)
        {
            // Layers run left glow, left line, right glow, right line; shading blends them in that
            // order, so each lies over those before it.
            const int layer = channel * 2 + line;
            auto* top = layerExtents (layer);
            // Half the thickness is the reach above and below the curve; tops fill the first half
            // of the layer's block and bottoms the second.
            StrokeExtents::traceStroke (kept, 0.5f * (line == 0 ? ViewFrame::glowThickness : ViewFrame::lineThickness),
                                        subColumns[layer], width, top, top + width * subColumns[layer]);
            colours[layer] = colour.withAlpha (line == 0 ? ViewFrame::glowAlpha : lineAlpha).getPixelARGB();
        }
    }

    const auto box = shadeOverlay (colours);

    // Image drawing takes the context's current opacity, which here is
    // whatever colour the view set last.
    g.setOpacity (1.0f);

    // Source and destination are the same box, so only the part that changed is composited.
    if (! box.isEmpty())
        g.drawImage (overlay, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                     box.getX(), box.getY(), box.getWidth(), box.getHeight());
}

// Each layer's block holds 2 * width * subColumns[layer] values, one block after another in layer
// order; within it a column's sub-columns sit side by side from column * subColumns[layer].
float* ChannelCurveRenderer::layerExtents (int layer) noexcept
{
    int offset = 0;

    for (int k = 0; k < layer; ++k)
        offset += 2 * width * subColumns[k];

    return extents.data() + offset;
}

// Each sub-column's interval, from its top to its bottom in rows, adds one sub-column's share of
// coverage to its layer; returns the box of rows and columns that hold coverage after this paint.
juce::Rectangle<int> ChannelCurveRenderer::shadeOverlay (const juce::PixelARGB (&colours)[4])
{
    const auto fullHeight = (float) height;
    constexpr int numIntervals = subColumns[0] + subColumns[1] + subColumns[2] + subColumns[3];

    // Which layer each interval of a column belongs to.
    int intervalLayer[numIntervals];
    // Intervals are numbered layer by layer, in the same order the extents are read below.
    for (int layer = 0, i = 0; layer < 4; ++layer)
        for (int s = 0; s < subColumns[layer]; ++s)
            intervalLayer[i++] = layer;

    const juce::Image::BitmapData pixels (overlay, juce::Image::BitmapData::readWrite);
    const auto rowBytes = (size_t) pixels.lineStride;

    int boxLeft = width, boxRight = 0, boxTop = height, boxBottom = 0;

    float tops[numIntervals], bottoms[numIntervals];
    int lastRows[numIntervals];

    // Each event is a row where an interval starts or ends, with the
    // interval's number and which end it is in the low bits.
    constexpr int eventShift = 7;
    // The interval number and the end bit must fit below eventShift, which allows 64 intervals.
    static_assert (2 * numIntervals <= (1 << eventShift));
    int events[2 * numIntervals];
    int starts[numIntervals], ends[numIntervals];

    // Between the rows where intervals end, each layer covers a row with some
    // whole number of its sub-columns: those pixels come from a table.
    // Indexed by the number of covering sub-columns per layer, layer 0 the
    // lowest digit.
    auto runIndex = [] (const int (&counts)[4])
    {
        int index = 0;

        for (int layer = 4; --layer >= 0;)
            index = index * (subColumns[layer] + 1) + counts[layer];

        return (size_t) index;
    };

    // The run table is rebuilt only when a layer's colour differs from the ones it was built for,
    // compared as packed ARGB.
    if (runColours.empty() || ! std::equal (std::begin (colours), std::end (colours), std::begin (tableColours),
                                            [] (auto a, auto b) { return a.getNativeARGB() == b.getNativeARGB(); }))
    {
        std::copy (std::begin (colours), std::end (colours), std::begin (tableColours));
        runColours.resize ((size_t) ((subColumns[0] + 1) * (subColumns[1] + 1) * (subColumns[2] + 1) * (subColumns[3] + 1)));

        for (size_t index = 0; index < runColours.size(); ++index)
        {
            juce::PixelARGB pixel (0, 0, 0, 0);

            // Decodes the index digit by digit with layer 0 first, the reverse of runIndex; a
            // layer with k of its n sub-columns covering gets a strength of k * 255 / n, rounded.
            for (int layer = 0, rest = (int) index; layer < 4; ++layer)
            {
                const int count = rest % (subColumns[layer] + 1);
                rest /= subColumns[layer] + 1;
                const int level = (count * 255 + subColumns[layer] / 2) / subColumns[layer];

                if (level >= 255)
                    pixel.blend (colours[layer]);
                else if (level > 0)
                    pixel.blend (colours[layer], (juce::uint32) level);
            }

            runColours[index] = pixel;
        }
    }

    for (int column = 0; column < width; ++column)
    {
        int numStarts = 0, numEnds = 0;

        for (int layer = 0, i = 0; layer < 4; ++layer)
        {
            const int layerSamples = width * subColumns[layer];
            const auto* layerTop = layerExtents (layer) + column * subColumns[layer];
            const auto* layerBottom = layerTop + layerSamples;

            for (int s = 0; s < subColumns[layer]; ++s, ++i)
            {
                // Clamped to the image; an interval that misses it, such as a stroke wholly above
                // the view, adds no event.
                const float t = std::max (0.0f, layerTop[s]);
                const float b = std::min (fullHeight, layerBottom[s]);

                if (t < b)
                {
                    tops[i] = t;
                    bottoms[i] = b;
                    const int firstRow = (int) t;
                    lastRows[i] = std::min (height - 1, (int) b);
                    // A start event at the interval's first row: interval 3 starting in row 12
                    // encodes as (12 << 7) | 6 = 1542, so sorting orders by row, then interval,
                    // and a start before its own end.
                    starts[numStarts++] = (firstRow << eventShift) | (i << 1);

                    // An interval that lies within one row has only its start event and counts
                    // there as partial alone.
                    if (lastRows[i] > firstRow)
                        ends[numEnds++] = (lastRows[i] << eventShift) | (i << 1) | 1;
                }
            }
        }

        const int numEvents = numStarts + numEnds;
        auto* columnBase = pixels.getPixelPointer (column, 0);
        auto pixelAt = [columnBase, rowBytes] (int row)
        {
            return reinterpret_cast<juce::PixelARGB*> (columnBase + (size_t) row * rowBytes);
        };

        int newTop = 0, newBottom = 0;

        if (numEvents > 0)
        {
            // Neighbouring sub-columns start and end on nearby rows, so each
            // list is nearly in order already: insertion sorts, then a merge.
            insertionSort (starts, numStarts);
            insertionSort (ends, numEnds);
            std::merge (starts, starts + numStarts, ends, ends + numEnds, events);
            // Every row from newTop up to newBottom is written below, either by an event or by a
            // run fill, so none of them needs clearing.
            newTop = events[0] >> eventShift;
            newBottom = (events[numEvents - 1] >> eventShift) + 1;

            // Intervals that cover the rows between events completely, per layer.
            int fullCounts[4] = {};

            for (int e = 0; e < numEvents;)
            {
                const int row = events[e] >> eventShift;
                const auto rowTop = (float) row, rowBottom = rowTop + 1.0f;
                float partial[4] = {};
                int continuing[4] = {};
                bool anyPartial = false;

                for (; e < numEvents && (events[e] >> eventShift) == row; ++e)
                {
                    const int i = (events[e] >> 1) & ((1 << (eventShift - 1)) - 1);
                    const int layer = intervalLayer[i];
                    const float overlap = std::min (bottoms[i], rowBottom) - std::max (tops[i], rowTop);

                    // An end event leaves fullCounts and its row gets only its partial overlap: an
                    // interval from 2.25 to 5.5 gives row 2 a coverage of 0.75, rows 3 and 4 full
                    // coverage and row 5 a coverage of 0.5.
                    if ((events[e] & 1) != 0)
                        --fullCounts[layer];
                    else if (lastRows[i] > row)
                        ++continuing[layer];

                    partial[layer] += overlap;
                    anyPartial = true;
                }

                if (anyPartial)
                {
                    juce::PixelARGB pixel (0, 0, 0, 0);

                    for (int layer = 0; layer < 4; ++layer)
                    {
                        const float coverage = (float) fullCounts[layer] + partial[layer];
                        // Coverage is counted in sub-columns: a layer of 4 sub-columns with 2.5
                        // covered gets level 159.
                        const int level = (int) (coverage * (255.0f / (float) subColumns[layer]) + 0.5f);

                        if (level >= 255)
                            pixel.blend (colours[layer]);
                        else if (level > 0)
                            pixel.blend (colours[layer], (juce::uint32) level);
                    }

                    *pixelAt (row) = pixel;
                }

                for (int layer = 0; layer < 4; ++layer)
                    fullCounts[layer] += continuing[layer];

                // Up to the next event every interval covers a row fully or not at all.
                const int runEnd = e < numEvents ? events[e] >> eventShift : row + 1;

                if (runEnd > row + 1)
                {
                    const auto fill = runColours[runIndex (fullCounts)];

                    for (int r = row + 1; r < runEnd; ++r)
                        *pixelAt (r) = fill;
                }
            }

            // Columns come in increasing order, so the last column with coverage is the box's
            // right edge.
            boxLeft = std::min (boxLeft, column);
            boxRight = column + 1;
            boxTop = std::min (boxTop, newTop);
            boxBottom = std::max (boxBottom, newBottom);
        }

        // Whatever the last paint left outside the new rows becomes clear again.
        const int oldTop = drawnTop[(size_t) column], oldBottom = drawnBottom[(size_t) column];

        // Old rows above the new top and below the new bottom are cleared; a column with no events
        // has newTop and newBottom at 0 and is cleared whole.
        for (int r = oldTop; r < std::min (oldBottom, newTop); ++r)
            *pixelAt (r) = juce::PixelARGB (0, 0, 0, 0);

        for (int r = std::max (oldTop, newBottom); r < oldBottom; ++r)
            *pixelAt (r) = juce::PixelARGB (0, 0, 0, 0);

        drawnTop[(size_t) column] = newTop;
        drawnBottom[(size_t) column] = newBottom;
    }

    // With no coverage, boxLeft is width and boxRight is 0, which gives a box of negative width
    // that draw treats as empty.
    return { boxLeft, boxTop, boxRight - boxLeft, boxBottom - boxTop };
}
