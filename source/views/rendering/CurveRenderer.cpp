#include "CurveRenderer.h"

#include "CurvePixels.h"
#include "OpaqueImageRenderer.h"
#include "views/ViewFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #include <xmmintrin.h>
#endif

namespace
{
    using Float4 = float __attribute__ ((vector_size (16)));
    using Short8 = juce::uint16 __attribute__ ((vector_size (16)));
    using SignedShort8 = juce::int16 __attribute__ ((vector_size (16)));
    using Levels = std::array<Short8, 4>;

    // A step's coverage holds the layers in the lanes of one vector.
    static_assert (ChannelCurveRenderer::numLayers == 4);

    // The coverage of eight events, four layers each, rounded to whole levels
    // and regrouped by layer, event k in lane k.
    inline Levels eventLevels (const Float4* coverage) noexcept
    {
       #if defined(__SSE2__)
        __m128 c[8];

        for (int j = 0; j < 8; ++j)
            c[j] = (__m128) (coverage[j] + 0.5f);

        _MM_TRANSPOSE4_PS (c[0], c[1], c[2], c[3]);
        _MM_TRANSPOSE4_PS (c[4], c[5], c[6], c[7]);
        Levels levels;

        // Coverage stays far inside 16 bits, so the saturating pack is exact.
        for (int layer = 0; layer < 4; ++layer)
            levels[(size_t) layer] = (Short8) _mm_packs_epi32 (_mm_cvttps_epi32 (c[layer]), _mm_cvttps_epi32 (c[4 + layer]));

        return levels;
       #else
        Levels levels;

        for (int layer = 0; layer < 4; ++layer)
            for (int j = 0; j < 8; ++j)
                levels[(size_t) layer][j] = (juce::uint16) (juce::int16) (int) (coverage[j][layer] + 0.5f);

        return levels;
       #endif
    }

    // Eight premultiplied ARGB colours from blue | green << 8 and red | alpha << 8.
    inline void storeShades (juce::uint32* destination, Short8 blueGreen, Short8 redAlpha) noexcept
    {
       #if defined(__SSE2__)
        const auto low = _mm_unpacklo_epi16 ((__m128i) blueGreen, (__m128i) redAlpha);
        const auto high = _mm_unpackhi_epi16 ((__m128i) blueGreen, (__m128i) redAlpha);
        _mm_storeu_si128 ((__m128i*) destination, low);
        _mm_storeu_si128 ((__m128i*) (destination + 4), high);
       #else
        for (int j = 0; j < 8; ++j)
            destination[j] = (juce::uint32) blueGreen[j] | ((juce::uint32) redAlpha[j] << 16);
       #endif
    }

    // Bit k set where lane k of the sixteen holds row.
    inline unsigned columnsWithStepAt (const int* nextRows, int row) noexcept
    {
       #if defined(__SSE2__)
        const auto wanted = _mm_set1_epi32 (row);
        const auto* rows = reinterpret_cast<const __m128i*> (nextRows);
        const auto low = _mm_packs_epi32 (_mm_cmpeq_epi32 (_mm_load_si128 (rows), wanted),
                                          _mm_cmpeq_epi32 (_mm_load_si128 (rows + 1), wanted));
        const auto high = _mm_packs_epi32 (_mm_cmpeq_epi32 (_mm_load_si128 (rows + 2), wanted),
                                           _mm_cmpeq_epi32 (_mm_load_si128 (rows + 3), wanted));
        return (unsigned) _mm_movemask_epi8 (_mm_packs_epi16 (low, high));
       #else
        unsigned due = 0;

        for (int k = 0; k < 16; ++k)
            due |= (nextRows[k] == row ? 1u : 0u) << k;

        return due;
       #endif
    }

    // Walks a strip's columns down their rows holding a step: at each row,
    // hands over the columns whose colour changes there and the new colour.
    class StripSteps
    {
    public:
        static constexpr int columns = 16;

        StripSteps (const int* rowNumbers, const juce::uint32* shades, size_t stride, const int* numEvents) noexcept
            : eventRows (rowNumbers), eventShades (shades), eventStride (stride), numColumnEvents (numEvents)
        {
            for (int offset = 0; offset < columns; ++offset)
                nextRow[offset] = numColumnEvents[offset] > 0 ? eventRows[(size_t) offset * eventStride] : noMoreRows;
        }

        template <typename Write>
        void apply (int row, Write&& write) noexcept
        {
            for (auto due = columnsWithStepAt (nextRow, row); due != 0; due &= due - 1)
            {
                const int offset = __builtin_ctz (due);
                const int index = eventIndex[offset]++;
                const auto first = (size_t) offset * eventStride;
                write (offset, eventShades[first + (size_t) index]);
                nextRow[offset] = index + 1 < numColumnEvents[offset] ? eventRows[first + (size_t) index + 1] : noMoreRows;
            }
        }

    private:
        static constexpr int noMoreRows = std::numeric_limits<int>::max();
        const int* eventRows;
        const juce::uint32* eventShades;
        size_t eventStride;
        const int* numColumnEvents;
        alignas (16) int nextRow[columns];
        int eventIndex[columns] = {};
    };
}

ChannelCurveRenderer::ChannelCurveRenderer() = default;
ChannelCurveRenderer::~ChannelCurveRenderer() = default;

void ChannelCurveRenderer::drawStroked (juce::Graphics& g, const float* x, const float* leftY, const float* rightY,
                                        int numPoints, juce::uint8 lineAlpha, const CurveStroke& stroke)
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

    ViewFrame::strokeChannelCurves (g, paths[0], paths[1], lineAlpha, stroke);
}

void ChannelCurveRenderer::paint (juce::Graphics& g, int newWidth, int newHeight, const BackgroundKey& key,
                                  const std::function<void (juce::Graphics&)>& paintBackground,
                                  const float* x, const float* leftY, const float* rightY, int numPoints,
                                  juce::uint8 lineAlpha)
{
    // Filling and drawing the grid straight into the context costs less than
    // copying the kept background in; only composited curves need the copy.
    // The kept images are in the view's own pixels: a context that scales
    // would enlarge them, so it gets everything drawn straight into it.
    if (drawing == Drawing::stroked || drawing == Drawing::omitted || numPoints < 2
        || newWidth <= 0 || newHeight <= 0 || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintBackground (g);

        if (drawing != Drawing::omitted)
            drawStroked (g, x, leftY, rightY, numPoints, lineAlpha, stroke);

        return;
    }

    if (g.isClipEmpty())
        return;

    updateBackground (newWidth, newHeight, key, paintBackground);
    traceCurves (x, leftY, rightY, numPoints, lineAlpha);

    // Into the window's back buffer there is no need for a picture of our
    // own: the view's pixels are written there whole. The canvas is left as
    // it was, with the rows it marks as drawn.
    if (OpaqueImageRenderer::writeDirectly (g, { 0, 0, width, height },
                                            [this] (const juce::Image::BitmapData& target) { composite (&target); }))
        return;

    if (! canvasHoldsBackground)
    {
        const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (canvas, juce::Image::BitmapData::writeOnly);
        const auto rowBytes = (size_t) (width * from.pixelStride);

        for (int row = 0; row < height; ++row)
            std::memcpy (to.getLinePointer (row), from.getLinePointer (row), rowBytes);

        std::fill (stripDrawnRows.begin(), stripDrawnRows.end(), juce::Range<int>());
        canvasHoldsBackground = true;
    }

    composite (nullptr);

    // Image drawing takes the context's current opacity, which here is
    // whatever colour the view set last.
    g.setOpacity (1.0f);
    g.drawImageAt (canvas, 0, 0);
}

void ChannelCurveRenderer::updateBackground (int newWidth, int newHeight, const BackgroundKey& key,
                                             const std::function<void (juce::Graphics&)>& paintBackground)
{
    if (newWidth == width && newHeight == height && key == backgroundKey && background.isValid())
        return;

    if (newWidth != width || newHeight != height || ! background.isValid())
    {
        width = newWidth;
        height = newHeight;
        background = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        canvas = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        int samplesPerColumn = 0;

        for (const int samples : subColumns)
            samplesPerColumn += samples;

        extents.assign ((size_t) (2 * width * samplesPerColumn), 0.0f);

        // The compositing's buffers; each is left as it was found, zero.
        const int numStrips = (width + stripWidth - 1) / stripWidth;
        coverageDeltas.assign ((size_t) (4 * (height + 2)), 0.0f);
        eventRows.assign ((size_t) ((height + 2 + 63) / 64), 0);
        stripDrawnRows.assign ((size_t) numStrips, {});

        // A column has at most one step a row, padded to whole lane groups.
        const auto maxEvents = (size_t) (height + 2 + 7);
        eventRowNumbers.resize (stripWidth * maxEvents);
        eventCoverage.resize (maxEvents);
        eventShades.resize (stripWidth * maxEvents);
    }

    backgroundKey = key;
    canvasHoldsBackground = false;

    {
        juce::Graphics backgroundGraphics (background);
        paintBackground (backgroundGraphics);
    }

    // The background as the window's back buffer holds it, for writing there.
    {
        const juce::Image::BitmapData rgb (background, juce::Image::BitmapData::readOnly);
        backgroundArgb.resize ((size_t) (width * height));

        for (int row = 0; row < height; ++row)
            OpaqueImageRenderer::convertRow (reinterpret_cast<juce::PixelARGB*> (backgroundArgb.data() + row * width),
                                             reinterpret_cast<const juce::PixelRGB*> (rgb.getLinePointer (row)), width);
    }

    // Most of a strip's rows are one plain colour; compositing over those
    // need not read the background back.
    const juce::Image::BitmapData pixels (background, juce::Image::BitmapData::readOnly);
    const int numStrips = (width + stripWidth - 1) / stripWidth;
    uniformUnder.assign ((size_t) (numStrips * height), 0);

    for (int strip = 0; strip < numStrips; ++strip)
    {
        const int stripColumns = std::min (stripWidth, width - strip * stripWidth);

        for (int row = 0; row < height; ++row)
        {
            const auto* p = pixels.getPixelPointer (strip * stripWidth, row);
            bool uniform = true;

            for (int i = 3; i < 3 * stripColumns && uniform; ++i)
                uniform = p[i] == p[i % 3];

            if (uniform)
                uniformUnder[(size_t) (strip * height + row)] = 0x01000000u | ((juce::uint32) p[0] << 16)
                                                               | ((juce::uint32) p[1] << 8) | (juce::uint32) p[2];
        }
    }
}

void ChannelCurveRenderer::traceCurves (const float* x, const float* leftY, const float* rightY, int numPoints,
                                        juce::uint8 lineAlpha)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* y = channel == 0 ? leftY : rightY;
        const auto colour = ViewFrame::channelColour (channel);
        StrokeExtents::keepPoints (x, y, numPoints, kept);

        for (int line = 0; line < CurveStroke::layersPerChannel; ++line)
        {
            const int layer = channel * CurveStroke::layersPerChannel + line;
            const auto rules = stroke.layer (line, lineAlpha);
            auto* top = layerExtents (layer);
            StrokeExtents::traceStroke (kept, 0.5f * rules.thickness, subColumns[layer], width, top,
                                        top + width * subColumns[layer]);
            const auto pixel = colour.withAlpha (rules.alpha).getPixelARGB();
            const juce::uint8 channels[] = { pixel.getBlue(), pixel.getGreen(), pixel.getRed(), pixel.getAlpha() };

            for (int c = 0; c < 4; ++c)
                layerChannels[layer][c] = Short8 {} + (juce::uint16) channels[c];
        }
    }
}

float* ChannelCurveRenderer::layerExtents (int layer) noexcept
{
    int offset = 0;

    for (int k = 0; k < layer; ++k)
        offset += 2 * width * subColumns[k];

    return extents.data() + offset;
}

void ChannelCurveRenderer::shadeEvents (int numEvents, juce::uint32* shades) noexcept
{
    // Eight events at a time, one per 16-bit lane, each channel in a vector
    // of its own: each layer over the ones below, premultiplied, with the
    // framework's integer blend (a colour at level l counts l / 256, a full
    // one wholly), which never leaves 16 bits.
    for (int k = numEvents; k % 8 != 0; ++k)
        eventCoverage[(size_t) k] = Float4 {};

    for (int k = 0; k < numEvents; k += 8)
    {
        const auto levels = eventLevels (eventCoverage.data() + k);
        Short8 blue {}, green {}, red {}, alpha {};

        for (int layer = 0; layer < numLayers; ++layer)
        {
            // Rounded, none below zero, a full level counting wholly.
            auto level = (SignedShort8) levels[(size_t) layer];
            level = level < 0 ? 0 : level;
            const auto weight = (Short8) (level >= 255 ? 256 : level);

            const auto* colour = layerChannels[layer];
            const Short8 sourceAlpha = (colour[3] * weight) >> 8;
            const Short8 remaining = 256 - sourceAlpha;
            blue = ((colour[0] * weight) >> 8) + ((blue * remaining) >> 8);
            green = ((colour[1] * weight) >> 8) + ((green * remaining) >> 8);
            red = ((colour[2] * weight) >> 8) + ((red * remaining) >> 8);
            alpha = sourceAlpha + ((alpha * remaining) >> 8);
        }

        storeShades (shades + k, blue | (green << 8), red | (alpha << 8));
    }
}

void ChannelCurveRenderer::composite (const juce::Image::BitmapData* target)
{
    static_assert (stripWidth == StripSteps::columns && stripWidth == CurvePixels::stripWidth);
    const auto fullHeight = (float) height;

    const auto eventStride = eventRowNumbers.size() / (size_t) stripWidth;

    const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData backgroundPixels (background, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelStride == CurvePixels::Rgb::bytesPerPixel);

    // The canvas is written row by row a strip of columns at a time: going
    // down each column would touch a new cache line with every pixel, and a
    // strip's row is blended in a few vector operations.
    for (int stripLeft = 0; stripLeft < width; stripLeft += stripWidth)
    {
        const int stripColumns = std::min (stripWidth, width - stripLeft);
        int stripTop = height, stripBottom = -1;

        // Only the rows the last curves touched differ from the background.
        auto& drawnRows = stripDrawnRows[(size_t) (stripLeft / stripWidth)];
        int numColumnEvents[stripWidth] = {};

        for (int offset = 0; offset < stripColumns; ++offset)
        {
            const int column = stripLeft + offset;
            int firstRow = height + 2, lastRow = -1;

            // Each sub-column's interval adds its coverage, in levels of 255,
            // as steps at the rows where it starts and ends: a row's coverage
            // is the sum of the steps down to it.
            for (int layer = 0; layer < numLayers; ++layer)
            {
                const int samples = subColumns[layer];
                const float level = 255.0f / (float) samples;
                const auto* layerTop = layerExtents (layer) + column * samples;
                const auto* layerBottom = layerTop + width * samples;

                for (int s = 0; s < samples; ++s)
                {
                    const float t = std::max (0.0f, layerTop[s]);
                    const float b = std::min (fullHeight, layerBottom[s]);

                    if (! (t < b))
                        continue;

                    const int topRow = (int) t, bottomRow = (int) b;
                    const float topFraction = t - (float) topRow, bottomFraction = b - (float) bottomRow;
                    auto* d = coverageDeltas.data() + layer;
                    d[4 * topRow] += level * (1.0f - topFraction);
                    d[4 * topRow + 4] += level * topFraction;
                    d[4 * bottomRow] -= level * (1.0f - bottomFraction);
                    d[4 * bottomRow + 4] -= level * bottomFraction;

                    for (int row : { topRow, topRow + 1, bottomRow, bottomRow + 1 })
                        eventRows[(size_t) (row >> 6)] |= (juce::uint64) 1 << (row & 63);

                    firstRow = std::min (firstRow, topRow);
                    lastRow = std::max (lastRow, bottomRow + 1);
                }
            }

            if (lastRow < 0)
                continue;

            // The coverage after each row where a step lies, in order, and
            // the colour it gives.
            auto* columnRows = eventRowNumbers.data() + (size_t) offset * eventStride;
            auto* columnShades = eventShades.data() + (size_t) offset * eventStride;
            int numEvents = 0;
            Float4 coverage {};

            for (int word = firstRow >> 6; word <= (lastRow >> 6); ++word)
            {
                for (auto bits = eventRows[(size_t) word]; bits != 0; bits &= bits - 1)
                {
                    const int eventRow = word * 64 + __builtin_ctzll (bits);
                    Float4 step;
                    std::memcpy (&step, coverageDeltas.data() + 4 * eventRow, sizeof (step));
                    std::memset (coverageDeltas.data() + 4 * eventRow, 0, sizeof (step));
                    coverage += step;
                    columnRows[numEvents] = eventRow;
                    eventCoverage[(size_t) numEvents++] = coverage;
                }

                eventRows[(size_t) word] = 0;
            }

            shadeEvents (numEvents, columnShades);

            // Past its last step nothing covers the column, whatever the
            // rounding of the sum left.
            columnShades[numEvents - 1] = 0;
            numColumnEvents[offset] = numEvents;
            stripTop = std::min (stripTop, firstRow);
            stripBottom = std::max (stripBottom, std::min (lastRow, height - 1));
        }

        if (target != nullptr)
        {
            writeStrip<CurvePixels::Argb> (*target, reinterpret_cast<const juce::uint8*> (backgroundArgb.data()),
                                           width * (int) sizeof (juce::uint32), { 0, height }, stripLeft,
                                           stripColumns, stripTop, stripBottom, numColumnEvents);
            continue;
        }

        // Rows within the span the curves touch now are the background with
        // the strip over it (clear in any gap); the rest of the span they
        // touched last time, the background again.
        const auto rowsToWrite = drawnRows.getUnionWith (stripTop <= stripBottom ? juce::Range<int> (stripTop, stripBottom + 1)
                                                                                  : drawnRows);
        writeStrip<CurvePixels::Rgb> (pixels, backgroundPixels.data, backgroundPixels.lineStride, rowsToWrite, stripLeft,
                                      stripColumns, stripTop, stripBottom, numColumnEvents);
        drawnRows = stripTop <= stripBottom ? juce::Range<int> (stripTop, stripBottom + 1) : juce::Range<int>();
    }
}

template <typename Pixels>
void ChannelCurveRenderer::writeStrip (const juce::Image::BitmapData& target, const juce::uint8* underPixels,
                                       int underLineStride, juce::Range<int> rows, int stripLeft, int stripColumns,
                                       int stripTop, int stripBottom, const int* numColumnEvents) noexcept
{
    constexpr int prefetchRows = 8;
    const auto eventStride = eventRowNumbers.size() / (size_t) stripWidth;
    const auto* uniform = uniformUnder.data() + (stripLeft / stripWidth) * height;
    const auto leftBytes = stripLeft * Pixels::bytesPerPixel;

    // Going down the strip, each column's colour changes only at its steps:
    // the strip's row is kept as it was and only those columns are written
    // again.
    Pixels strip;
    StripSteps steps (eventRowNumbers.data(), eventShades.data(), eventStride, numColumnEvents);
    juce::uint32 plainColour = 0;
    const juce::uint8* plainRow = nullptr;

    for (int row = rows.getStart(); row < rows.getEnd(); ++row)
    {
        auto* destination = target.getLinePointer (row) + leftBytes;
        const auto* under = underPixels + (size_t) row * (size_t) underLineStride + leftBytes;

        // Going down a strip steps a whole image row each time, which the
        // hardware does not foresee: ask for the rows a little ahead.
        if (row + prefetchRows < rows.getEnd())
        {
            const auto* ahead = destination + prefetchRows * target.lineStride;
            __builtin_prefetch (ahead, 1);
            __builtin_prefetch (ahead + Pixels::stripBytes - 1, 1);

            if (Pixels::prefetchUnder && uniform[row + prefetchRows] == 0)
                __builtin_prefetch (under + prefetchRows * underLineStride);
        }

        // Most rows of a strip are one plain colour; those need not read the
        // background back.
        if (const auto plain = uniform[row]; plain != 0)
        {
            if (plain != plainColour)
            {
                plainColour = plain;
                plainRow = strip.setPlain (plain);
            }

            under = plainRow;
        }

        if (row < stripTop || row > stripBottom)
        {
            // A whole strip's size is known here, so the copy is a few moves, not a call.
            if (stripColumns == stripWidth)
                std::memcpy (destination, under, (size_t) Pixels::stripBytes);
            else
                std::memcpy (destination, under, (size_t) (stripColumns * Pixels::bytesPerPixel));

            continue;
        }

        steps.apply (row, [&strip] (int offset, juce::uint32 shade) { strip.setShade (offset, shade); });
        strip.blend (destination, under, stripColumns);
    }
}
