// The stroke extents against the plain polygon-by-polygon reference, on the
// views' own points for every signal of the shared table and on hand-made
// curves whose shape is known.
#include "views/rendering/CurveRenderer.h"
#include "views/rendering/StrokeExtents.h"
#include "views/ViewFrame.h"
#include "support/CurvePoints.h"
#include "support/StrokeExtentsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    // Used to build non-finite inputs in the hand-made curves.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    // A stroke as the tracer sees it: half its thickness in pixels, and how many samples make up
    // each pixel column.
    struct Stroke
    {
        const char* name;
        float halfWidth;
        int samplesPerPixel;
    };

    // The glow and the line of a default CurveStroke, each traced at the sub-column rate the
    // renderer uses for it.
    const Stroke strokes[] = { { "glow", 0.5f * CurveStroke {}.glow.thickness, ChannelCurveRenderer::subColumns[0] },
                               { "line", 0.5f * CurveStroke {}.lineThickness, ChannelCurveRenderer::subColumns[1] } };

    // Per sample, the smallest (top) and largest (bottom) y the stroke covers.
    struct Extents
    {
        std::vector<float> top, bottom;
    };

    // The tracer fills numColumns * samplesPerPixel samples with the given number of lanes.
    Extents traced (const std::vector<StrokeExtents::KeptPoint>& kept, const Stroke& stroke, int numColumns, int lanes)
    {
        const auto numSamples = (size_t) (numColumns * stroke.samplesPerPixel);
        // Filled with junk, since the tracing must overwrite every sample.
        Extents e { std::vector<float> (numSamples, 12345.0f), std::vector<float> (numSamples, -12345.0f) };
        StrokeExtents::traceStroke (kept, stroke.halfWidth, stroke.samplesPerPixel, numColumns, e.top.data(),
                                    e.bottom.data(), lanes);
        return e;
    }

    // The reference has no lane count, so one result serves every lane choice.
    Extents reference (const std::vector<StrokeExtents::KeptPoint>& kept, const Stroke& stroke, int numColumns)
    {
        const auto numSamples = (size_t) (numColumns * stroke.samplesPerPixel);
        Extents e { std::vector<float> (numSamples), std::vector<float> (numSamples) };
        strokereference::traceStroke (kept, stroke.halfWidth, stroke.samplesPerPixel, numColumns, e.top.data(),
                                      e.bottom.data());
        return e;
    }

    // Every sample the same value (an empty sample is +inf and -inf in both).
    ::testing::AssertionResult sameExtents (const Extents& actual, const Extents& expected)
    {
        // Exact comparison. An empty sample matches only when both values are the same infinities,
        // and a NaN on either side always fails.
        for (size_t j = 0; j < expected.top.size(); ++j)
            if (! (actual.top[j] == expected.top[j] && actual.bottom[j] == expected.bottom[j]))
                return ::testing::AssertionFailure() << "sample " << j << ": [" << actual.top[j] << ", " << actual.bottom[j]
                                                     << "] instead of [" << expected.top[j] << ", " << expected.bottom[j] << "]";
        return ::testing::AssertionSuccess();
    }

    // For example, if widestLanes is 8 the choices are 1, 4 and 8. If it is 4 or less, they are
    // only 1 and 4.
    std::vector<int> laneChoices()
    {
        std::vector<int> lanes { 1, 4 };
        if (StrokeExtents::widestLanes() > 4)
            lanes.push_back (StrokeExtents::widestLanes());
        return lanes;
    }

    // Traces the curve through every path and compares each with the reference.
    void expectSameAsReference (const std::vector<float>& x, const std::vector<float>& y, int numColumns)
    {
        // The kept points are compared field by field with the reference's before any tracing. An
        // ASSERT failure returns from the helper early.
        std::vector<StrokeExtents::KeptPoint> kept, referenceKept;
        StrokeExtents::keepPoints (x.data(), y.data(), (int) x.size(), kept);
        strokereference::keepPoints (x.data(), y.data(), (int) x.size(), referenceKept);

        ASSERT_EQ (kept.size(), referenceKept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_TRUE (kept[i].x == referenceKept[i].x && kept[i].y == referenceKept[i].y && kept[i].dx == referenceKept[i].dx
                         && kept[i].dy == referenceKept[i].dy && kept[i].length == referenceKept[i].length)
                << "kept point " << i;

        for (const auto& stroke : strokes)
        {
            // The reference is traced once per stroke from its own kept points and compared with
            // every lane count.
            const auto expected = reference (referenceKept, stroke, numColumns);

            for (int lanes : laneChoices())
                EXPECT_TRUE (sameExtents (traced (kept, stroke, numColumns, lanes), expected))
                    << stroke.name << ", " << lanes << " lanes";
        }
    }

    struct Size
    {
        int width, height;
    };

    // Each width is also the number of columns traced.
    const Size sizes[] = { { 900, 600 }, { 379, 379 }, { 1600, 400 } };

    using Case = std::tuple<int, curvepoints::View>;

    class StrokeExtentsOnViewPoints : public ::testing::TestWithParam<Case> {};

    // The view names are in the same order as curvepoints::View. A name reads like
    // signal_spectrumLog.
    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        const char* const viewNames[] = { "oscilloscope", "spectrumLinear", "spectrumLog" };
        return std::string (testsignals::table()[(size_t) std::get<0> (info.param)].name) + "_"
               + viewNames[(int) std::get<1> (info.param)];
    }
}

// Each size builds the view's own points, and both channels are traced against the reference.
TEST_P (StrokeExtentsOnViewPoints, MatchTheReferenceOnEverySample)
{
    const auto& [signalIndex, view] = GetParam();
    const auto& signal = testsignals::table()[(size_t) signalIndex];

    for (const auto& size : sizes)
    {
        const auto curves = curvepoints::make (view, signal, size.width, size.height);

        for (const auto* y : { &curves.left, &curves.right })
        {
            SCOPED_TRACE (std::to_string (size.width) + "x" + std::to_string (size.height)
                          + (y == &curves.left ? " left" : " right"));
            expectSameAsReference (curves.x, *y, size.width);
        }
    }
}

// Every signal in the table is combined with all three views.
INSTANTIATE_TEST_SUITE_P (Signals, StrokeExtentsOnViewPoints,
                          ::testing::Combine (::testing::Range (0, (int) testsignals::table().size()),
                                              ::testing::Values (curvepoints::View::oscilloscope,
                                                                 curvepoints::View::spectrumLinear,
                                                                 curvepoints::View::spectrumLog)),
                          caseName);

// Shapes that stress one rule of the stroker each, against the reference.
TEST (StrokeExtents, HandMadeCurvesMatchTheReference)
{
    // A named polyline given as parallel x and y arrays.
    struct Curve
    {
        const char* name;
        std::vector<float> x, y;
    };

    // The mitre pair rises and falls by 5.99 and by 6.01 px per px. This straddles the ratio of 6
    // at which KnownShapes expects a mitre to become a bevel.
    const Curve curves[] = {
        { "vertical jump", { 2.0f, 10.0f, 10.0f, 18.0f }, { 5.0f, 5.0f, 35.0f, 35.0f } },
        { "turn back along itself", { 5.0f, 12.0f, 12.0f, 20.0f }, { 20.0f, 20.0f, 3.0f, 30.0f } },
        { "horizontal turn back", { 2.0f, 14.0f, 4.0f }, { 10.0f, 10.0f, 10.0f } },
        { "just inside the mitre limit", { 4.0f, 10.0625f, 16.125f }, { 10.0f + 6.0625f * 5.99f, 10.0f, 10.0f + 6.0625f * 5.99f } },
        { "just past the mitre limit", { 4.0f, 10.0625f, 16.125f }, { 10.0f + 6.0625f * 6.01f, 10.0f, 10.0f + 6.0625f * 6.01f } },
        { "points closer than 0.01 px", { 3.0f, 3.004f, 3.008f, 9.0f, 9.0f, 9.005f }, { 7.0f, 7.003f, 7.0f, 12.0f, 12.0f, 4.0f } },
        { "non-finite points", { 1.0f, notANumber, 6.0f, 8.0f, infinity, 12.0f, 15.0f },
                               { 3.0f, 9.0f, -infinity, 14.0f, 2.0f, notANumber, 4.0f } },
        { "starting with non-finite points", { notANumber, 2.0f, 3.0f, 5.0f, 9.0f }, { 1.0f, infinity, 3.0f, 4.0f, 8.0f } },
        { "no finite point", { notANumber, 2.0f }, { 1.0f, -infinity } },
        { "no point", {}, {} },
        { "single point", { 7.0f }, { 7.0f } },
        { "two points", { 3.0f, 11.0f }, { 9.0f, 2.0f } },
        { "x repeated", { 4.0f, 4.0f, 4.0f, 9.0f, 9.0f }, { 2.0f, 30.0f, 12.0f, 12.0f, 1.0f } },
        { "beyond both edges", { -6.0f, 3.0f, 19.0f, 31.0f }, { 10.0f, -4.0f, 44.0f, 8.0f } },
        { "far outside the view", { -1.0e30f, 2.0f, 5.0f, 7.0f, 3.0e38f }, { 4.0f, -3.0e38f, 9.0f, 1.0e30f, 6.0f } },
        { "nearly straight", { 0.0f, 6.0f, 12.0f, 18.0f }, { 10.0f, 13.0f, 16.0001f, 19.0f } },
    };

    for (const auto& curve : curves)
    {
        SCOPED_TRACE (curve.name);
        // 19 columns: not a whole number of the widest vectors at either rate.
        expectSameAsReference (curve.x, curve.y, 19);
    }
}

// (1, 2) is kept. (1.005, 2.005) lies about 0.007 px from it and is dropped. The NaN x is dropped.
// (4, 6) is kept with dx 3, dy 4 and length 5 from (1, 2). The infinite points are dropped, and
// (4, 6.009) lies only 0.009 px from (4, 6) and is dropped too.
TEST (StrokeExtents, KeptPointsSkipNonFiniteAndTooShortSegments)
{
    const float x[] = { 1.0f, 1.005f, notANumber, 4.0f, infinity, 4.0f, 4.0f };
    const float y[] = { 2.0f, 2.005f, 3.0f, 6.0f, 1.0f, -infinity, 6.009f };
    std::vector<StrokeExtents::KeptPoint> kept;
    StrokeExtents::keepPoints (x, y, (int) std::size (x), kept);

    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept[0].x, 1.0f);
    EXPECT_EQ (kept[0].y, 2.0f);
    EXPECT_EQ (kept[0].dx, 3.0f);
    EXPECT_EQ (kept[0].dy, 4.0f);
    EXPECT_EQ (kept[0].length, 5.0f);
    EXPECT_EQ (kept[1].x, 4.0f);
    EXPECT_EQ (kept[1].y, 6.0f);
}

// Shapes with a known outline, worked out by hand, so that a fault shared
// with the reference shows too.
TEST (StrokeExtents, KnownShapes)
{
    // The line stroke: its half width, and its sample rate for xOf.
    const Stroke line = strokes[1];
    const float hw = line.halfWidth;
    constexpr int columns = 24;
    // The x of sample j's centre in pixels. At 8 samples per pixel, sample 80 sits at 80.5 / 8 =
    // 10.0625.
    auto xOf = [&] (int j) { return ((float) j + 0.5f) / (float) line.samplesPerPixel; };

    for (int lanes : laneChoices())
    {
        SCOPED_TRACE (std::to_string (lanes) + " lanes");
        std::vector<StrokeExtents::KeptPoint> kept;

        // A single point draws nothing.
        const float one[] = { 5.0f };
        // The same array serves as x and y, giving the single point (5, 5).
        StrokeExtents::keepPoints (one, one, 1, kept);
        auto e = traced (kept, line, columns, lanes);
        for (size_t j = 0; j < e.top.size(); ++j)
            ASSERT_TRUE (e.top[j] == infinity && e.bottom[j] == -infinity) << "sample " << j;

        // A horizontal segment: a band with butt ends at its end points.
        const float hx[] = { 2.0f, 6.0f }, hy[] = { 5.0f, 5.0f };
        StrokeExtents::keepPoints (hx, hy, 2, kept);
        e = traced (kept, line, columns, lanes);
        for (size_t j = 0; j < e.top.size(); ++j)
        {
            // Inside means x lies from 2 to 6 inclusive. The ends are butt, so no sample beyond an
            // end point is covered.
            const bool inside = xOf ((int) j) >= 2.0f && xOf ((int) j) <= 6.0f;
            EXPECT_EQ (e.top[j], inside ? 5.0f - hw : infinity) << "sample " << j;
            EXPECT_EQ (e.bottom[j], inside ? 5.0f + hw : -infinity) << "sample " << j;
        }

        // A vertical segment covers its full length over the line's width.
        const float vx[] = { 5.0f, 5.0f }, vy[] = { 2.0f, 10.0f };
        StrokeExtents::keepPoints (vx, vy, 2, kept);
        e = traced (kept, line, columns, lanes);
        for (size_t j = 0; j < e.top.size(); ++j)
        {
            // Only samples within hw of x = 5 are covered, from y 2 to 10 with no cap past either
            // end.
            const bool inside = std::abs (xOf ((int) j) - 5.0f) <= hw;
            EXPECT_EQ (e.top[j], inside ? 2.0f : infinity) << "sample " << j;
            EXPECT_EQ (e.bottom[j], inside ? 10.0f : -infinity) << "sample " << j;
        }

        // A peak whose arms fall 5.9 px per pixel is mitred: the tip lies
        // hw / sin (half the angle between the arms) above the corner. At 6.1
        // the mitre would pass three thicknesses, so it is bevelled to just
        // above the corner. The corner sits on sample 80's x.
        for (const float fall : { 5.9f, 6.1f })
        {
            const float px[] = { 10.0625f - 4.0f, 10.0625f, 10.0625f + 4.0f };
            const float py[] = { 20.0f + 4.0f * fall, 20.0f, 20.0f + 4.0f * fall };
            StrokeExtents::keepPoints (px, py, 3, kept);
            e = traced (kept, line, columns, lanes);

            // Arms that fall `fall` px per px meet at a half angle whose tangent is 1 / fall. At
            // 5.9 the sine is about 1 / 5.98, so the mitre reaches about 5.98 * hw, under six half
            // widths (three thicknesses). At 6.1 it would reach about 6.18 * hw, so the corner is
            // bevelled instead.
            const float sinHalfAngle = 1.0f / std::sqrt (1.0f + fall * fall);
            const float expectedTop = fall < 6.0f ? 20.0f - hw / sinHalfAngle : 20.0f - hw * sinHalfAngle;
            // Sample 80 lies on the corner's x, where the mitre tip or the bevel is highest.
            EXPECT_NEAR (e.top[80], expectedTop, 1.0e-3f) << "fall " << fall;
        }
    }
}
