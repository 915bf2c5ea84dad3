// The rasterised curves against the framework's own stroked outlines, drawn
// in the same run, for the signals of the shared table on both views.
#include "views/rendering/CurveRenderer.h"
#include "views/FrequencyView.h"
#include "views/OscilloscopeComponent.h"
#include "views/ViewTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
    using Drawing = ChannelCurveRenderer::Drawing;

    // The three views a case can build. The two spectrum views differ only in the flag passed to
    // setLogScale.
    enum class View { oscilloscope, spectrumLinear, spectrumLog };

    // One rendered size and theme. The name goes into the test name through caseName, and light is
    // written to lightTheme while the test's ThemeGuard is held.
    struct Layout
    {
        const char* name;
        int width, height;
        bool light;
    };

    // Four layouts, including a square and a wide, short one, so the curves are compared at more
    // than one aspect ratio as well as in both themes.
    const Layout layouts[] = { { "900x600", 900, 600, false },
                               { "900x600light", 900, 600, true },
                               { "379x379", 379, 379, false },
                               { "1600x400", 1600, 400, false } };

    // The spectrum is given a fixed sample rate, decibel range and frequency range, so its curve
    // depends only on the signal and the scale flag. Both channels come from the same signal with
    // channel indices 0 and 1.
    std::unique_ptr<juce::Component> makeView (View view, const testsignals::Signal& signal)
    {
        // Twice the scope's ring length, so the scope receives more samples than its ring holds.
        const int length = 2 * OscilloscopeComponent::ringLength;
        const auto left = testsignals::generate (signal, 0, length);
        const auto right = testsignals::generate (signal, 1, length);

        if (view == View::oscilloscope)
        {
            auto scope = std::make_unique<OscilloscopeComponent>();
            scope->pushSamples (left.data(), right.data(), length);
            return scope;
        }

        auto spectrum = std::make_unique<SpectrumComponent>();
        spectrum->setSampleRate (48000.0);
        spectrum->setDecibelRange (-100.0f, 0.0f);
        spectrum->setFrequencyRange (20.0f, 20000.0f);
        spectrum->setLogScale (view == View::spectrumLog);
        spectrum->pushSamples (left.data(), right.data(), length);
        return spectrum;
    }

    // The same component is redrawn in each mode, so the images differ only in how the curves are
    // drawn. The reference dynamic_cast throws std::bad_cast if the component is neither view.
    juce::Image renderWith (juce::Component& view, Drawing drawing)
    {
        if (auto* scope = dynamic_cast<OscilloscopeComponent*> (&view))
            scope->setCurveDrawing (drawing);
        else
            dynamic_cast<SpectrumComponent&> (view).setCurveDrawing (drawing);

        return viewtest::render (view);
    }

    // Red, green and blue of every pixel, row by row.
    std::vector<int> channels (const juce::Image& image)
    {
        std::vector<int> values;
        // Three ints per pixel, in the same row-major order that blurred and deviationFrom index
        // by.
        values.reserve ((size_t) (image.getWidth() * image.getHeight() * 3));
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                values.insert (values.end(), { p.getRed(), p.getGreen(), p.getBlue() });
            }
        return values;
    }

    // 3 x 3 box average, the window cut at the edges, in 1/9 units.
    std::vector<int> blurred (const std::vector<int>& values, int w, int h)
    {
        // Each output is nine times the mean of the pixels inside the window. An interior pixel
        // (count 9) stores its plain sum. A corner whose four pixels all read 10 stores 40 * 9 / 4
        // = 90. The caller therefore divides differences by 9.
        std::vector<int> out (values.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    int sum = 0, count = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                        {
                            const int xx = x + dx, yy = y + dy;
                            if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                            {
                                sum += values[(size_t) ((yy * w + xx) * 3 + c)];
                                ++count;
                            }
                        }
                    out[(size_t) ((y * w + x) * 3 + c)] = (sum * 9) / count;
                }
        return out;
    }

    // How far one drawing lies from the picture with no curves. strongest is the largest per-pixel
    // amount and sets the half threshold used in lineRows.
    struct Deviation
    {
        std::vector<int> amount;   // per pixel, summed over the three channels
        int strongest = 0;
    };

    // image and base must have the same size. For example, (200, 100, 50) against (190, 100, 60)
    // gives an amount of 10 + 0 + 10 = 20.
    Deviation deviationFrom (const std::vector<int>& image, const std::vector<int>& base)
    {
        Deviation d;
        d.amount.resize (image.size() / 3);
        for (size_t i = 0; i < d.amount.size(); ++i)
        {
            d.amount[i] = std::abs (image[3 * i] - base[3 * i]) + std::abs (image[3 * i + 1] - base[3 * i + 1])
                          + std::abs (image[3 * i + 2] - base[3 * i + 2]);
            d.strongest = std::max (d.strongest, d.amount[i]);
        }
        return d;
    }

    // First and last row where the curves show at least half their strongest
    // anywhere, i.e. where the lines themselves reach.
    std::pair<int, int> lineRows (const Deviation& d, int w, int h)
    {
        // Both stay -1 when strongest is 0, that is, when the drawing changed nothing.
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (d.amount[(size_t) (y * w + x)] * 2 >= d.strongest && d.strongest > 0)
                {
                    first = first < 0 ? y : first;
                    last = y;
                }
        return { first, last };
    }

    // A pixel position: column is x, row is y.
    struct EndPoint
    {
        int column, row;
    };

    // Where the first and last points of both curves lie.
    std::vector<EndPoint> endPoints (juce::Component& component, int w, int h)
    {
        std::vector<EndPoint> ends;
        // The row is truncated to an int and clamped only at the bottom, to h - 1. Each view adds
        // two points per channel, at columns 0 and w - 1.
        auto add = [&] (int column, float y) { ends.push_back ({ column, std::min (h - 1, (int) y) }); };

        if (auto* scope = dynamic_cast<OscilloscopeComponent*> (&component))
        {
            // The shown window starts at the trigger and ends windowLength - 1 samples later,
            // wrapping in the ring. For example, with first at ringLength - 2 and a windowLength
            // of 10, last is 7.
            const int first = scope->findTriggerStart();
            const int last = (first + OscilloscopeComponent::windowLength - 1) % OscilloscopeComponent::ringLength;
            for (const auto* ring : { &scope->getLeftBuffer(), &scope->getRightBuffer() })
            {
                add (0, OscilloscopeComponent::sampleToY ((*ring)[(size_t) first], (float) h));
                add (w - 1, OscilloscopeComponent::sampleToY ((*ring)[(size_t) last], (float) h));
            }
        }
        else if (auto* spectrum = dynamic_cast<SpectrumComponent*> (&component))
        {
            for (const auto* levels : { &spectrum->getLeftDecibels(), &spectrum->getRightDecibels() })
            {
                // The spectrum's end points are the first and last decibel entries, mapped to rows
                // by the view's own scale.
                add (0, spectrum->decibelsToY (levels->front(), (float) h));
                add (w - 1, spectrum->decibelsToY (levels->back(), (float) h));
            }
        }

        return ends;
    }

    using Case = std::tuple<int, View, int>;

    // The parameters are the signal's index in the shared table, the view, and the layout's index
    // in layouts.
    class CurveEquivalence : public ::testing::TestWithParam<Case> {};
}

TEST_P (CurveEquivalence, MatchesTheStrokedOutlines)
{
    const auto& [signalIndex, view, layoutIndex] = GetParam();
    const auto& signal = testsignals::table()[(size_t) signalIndex];
    const auto& layout = layouts[layoutIndex];
    const int w = layout.width, h = layout.height;

    // The guard lives for the whole test, while lightTheme is switched to the layout's theme.
    viewtest::ThemeGuard guard;
    lightTheme = layout.light;

    auto component = makeView (view, signal);
    // The size must be set before rendering, because every later loop indexes the three images as
    // w by h pixels.
    component->setSize (w, h);

    // The omitted drawing gives the background and grid alone. It is the baseline from which each
    // drawing's trace is measured.
    const auto raster = channels (renderWith (*component, Drawing::rasterised));
    const auto stroked = channels (renderWith (*component, Drawing::stroked));
    const auto bare = channels (renderWith (*component, Drawing::omitted));

    // After a 3 x 3 blur the pictures agree within what anti-aliasing alone explains.
    const auto blurRaster = blurred (raster, w, h), blurStroked = blurred (stroked, w, h);
    // maxDifference is in ninths, as blurred returns it. worst is the pixel index (value index /
    // 3), used to report x and y.
    int maxDifference = 0;
    size_t worst = 0;
    double sum = 0.0;
    for (size_t i = 0; i < blurRaster.size(); ++i)
    {
        const int d = std::abs (blurRaster[i] - blurStroked[i]);
        if (d > maxDifference)
        {
            maxDifference = d;
            worst = i / 3;
        }
        sum += d;
    }
    // The sum is averaged over every channel value, then divided by 9 to return to plain channel
    // units.
    const double meanDifference = sum / (double) blurRaster.size() / 9.0;
    // Where the curve turns back in a spike too sharp for a mitre, the
    // framework's outline overlaps itself and its non-zero fill counts the
    // tip's partly covered pixels twice; the rasteriser covers them once, so
    // a spike's last pixel may be up to half as bright.
    const bool spikes = view == View::oscilloscope ? signal.kind == testsignals::Kind::nonFinite
                                                   : signal.kind == testsignals::Kind::sine;
    // Dense signals get the widest limits (32 at most, 6 on average). Spikes come next (25 and
    // 1.5), and all others get 16 and 1.
    const bool dense = view == View::oscilloscope ? signal.denseInScope : signal.denseInSpectrum;
    const double maxAllowed = dense ? 32.0 : (spikes ? 25.0 : 16.0);
    const double meanAllowed = dense ? 6.0 : (spikes ? 1.5 : 1.0);
    // worst % w is the column and worst / w the row.
    EXPECT_LE (maxDifference / 9.0, maxAllowed) << "at x " << (int) worst % w << ", y " << (int) worst / w;
    EXPECT_LE (meanDifference, meanAllowed);

    // More than 3 px away from where either drawing put a curve, nothing differs.
    const auto strokedTrace = deviationFrom (stroked, bare), rasterTrace = deviationFrom (raster, bare);
    // Marks a 7 x 7 square, clipped to the image, around every pixel where either drawing differs
    // from the bare picture.
    std::vector<bool> nearTrace ((size_t) (w * h), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (strokedTrace.amount[(size_t) (y * w + x)] > 0 || rasterTrace.amount[(size_t) (y * w + x)] > 0)
                for (int yy = std::max (0, y - 3); yy <= std::min (h - 1, y + 3); ++yy)
                    for (int xx = std::max (0, x - 3); xx <= std::min (w - 1, x + 3); ++xx)
                        nearTrace[(size_t) (yy * w + xx)] = true;

    int farDifferences = 0;
    // This compares the unblurred pixels exactly, so away from the traces even a one-step
    // difference in a channel fails.
    for (size_t i = 0; i < nearTrace.size(); ++i)
        if (! nearTrace[i] && (raster[3 * i] != stroked[3 * i] || raster[3 * i + 1] != stroked[3 * i + 1]
                               || raster[3 * i + 2] != stroked[3 * i + 2]))
            ++farDifferences;
    EXPECT_EQ (farDifferences, 0);

    // The curves' end points at both edges are drawn where the outlines draw
    // them: near each end point's row both drawings show the line about
    // equally strongly. Then the extreme rows (the peaks of a full-scale
    // signal at 5 % and 95 % of the height) are the same.
    for (const auto& end : endPoints (*component, w, h))
    {
        SCOPED_TRACE ("end point at column " + std::to_string (end.column) + ", row " + std::to_string (end.row));
        int rasterShown = 0, strokedShown = 0;
        // Takes the strongest trace in the end point's column over its row and one row on either
        // side, clipped to the image.
        for (int y = std::max (0, end.row - 1); y <= std::min (h - 1, end.row + 1); ++y)
        {
            rasterShown = std::max (rasterShown, rasterTrace.amount[(size_t) (y * w + end.column)]);
            strokedShown = std::max (strokedShown, strokedTrace.amount[(size_t) (y * w + end.column)]);
        }
        // Each shown value must be at least two thirds of the other. For example, a stroked 90
        // needs a rasterised value from 60 to 135.
        EXPECT_GE (rasterShown * 3, strokedShown * 2);
        EXPECT_GE (strokedShown * 3, rasterShown * 2);
    }

    // Each drawing's rows are found against its own strongest amount, so a uniformly fainter
    // drawing still gives the same rows.
    const auto expected = lineRows (strokedTrace, w, h), actual = lineRows (rasterTrace, w, h);
    EXPECT_NEAR (actual.first, expected.first, 1);
    EXPECT_NEAR (actual.second, expected.second, 1);
}

namespace
{
    // The view names are in the same order as the View enum. A name reads like
    // signal_spectrumLog_379x379.
    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        const char* viewNames[] = { "scope", "spectrumLinear", "spectrumLog" };
        return std::string (testsignals::table()[(size_t) std::get<0> (info.param)].name) + "_"
               + viewNames[(int) std::get<1> (info.param)] + "_" + layouts[std::get<2> (info.param)].name;
    }
}

// Every signal is combined with all three views and all four layouts, which gives twelve cases per
// signal.
INSTANTIATE_TEST_SUITE_P (Signals, CurveEquivalence,
                          ::testing::Combine (::testing::Range (0, (int) testsignals::table().size()),
                                              ::testing::Values (View::oscilloscope, View::spectrumLinear,
                                                                 View::spectrumLog),
                                              ::testing::Range (0, (int) std::size (layouts))),
                          caseName);
