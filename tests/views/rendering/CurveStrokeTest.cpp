// The stroke rules drive both drawings of the curves, and which drawing a
// view uses never depends on the signal's shape.
#include "views/rendering/CurveRenderer.h"
#include "views/OscilloscopeComponent.h"
#include "views/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    using Drawing = ChannelCurveRenderer::Drawing;

    constexpr int width = 320, height = 200;
    constexpr juce::uint8 lineAlpha = 0xe6;
    const juce::Colour backdrop (0xff101418);

    // Two sines crossing the view, one point a pixel, through a renderer
    // of its own with the given rules.
    juce::Image draw (Drawing drawing, const CurveStroke& stroke)
    {
        std::vector<float> x, left, right;

        for (int i = 0; i <= width; ++i)
        {
            x.push_back ((float) i);
            left.push_back (100.0f + 60.0f * std::sin ((float) i * 0.05f));
            right.push_back (100.0f + 45.0f * std::cos ((float) i * 0.031f));
        }

        auto image = viewtest::makeImage (width, height);
        juce::Graphics g (image);
        ChannelCurveRenderer renderer;
        renderer.setDrawing (drawing);
        renderer.setStroke (stroke);
        renderer.paint (g, width, height, {}, [] (juce::Graphics& under) { under.fillAll (backdrop); }, x.data(),
                        left.data(), right.data(), (int) x.size(), lineAlpha);
        return image;
    }

    // The curves' ink: how far the picture's channels lie from the backdrop,
    // summed over every pixel.
    double ink (const juce::Image& image)
    {
        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                sum += std::abs (p.getRed() - backdrop.getRed()) + std::abs (p.getGreen() - backdrop.getGreen())
                       + std::abs (p.getBlue() - backdrop.getBlue());
            }

        return sum;
    }

    // The mean difference per channel between two pictures.
    double meanDifference (const juce::Image& a, const juce::Image& b)
    {
        double sum = 0.0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                       + std::abs (p.getBlue() - q.getBlue());
            }

        return sum / (3.0 * a.getWidth() * a.getHeight());
    }
}

TEST (CurveStroke, BothDrawingsFollowTheRules)
{
    const CurveStroke usual;
    const auto usualStroked = ink (draw (Drawing::stroked, usual));
    const auto usualRasterised = ink (draw (Drawing::rasterised, usual));
    ASSERT_GT (usualStroked, 0.0);
    EXPECT_NEAR (usualRasterised / usualStroked, 1.0, 0.03);

    struct Change
    {
        const char* what;
        CurveStroke stroke;
        double inkRatio;   // at least this much more, or at most this fraction
    };

    auto thickerLine = usual, widerGlow = usual, fainterGlow = usual;
    thickerLine.lineThickness = 6.0f;
    widerGlow.glow.thickness = 12.0f;
    fainterGlow.glow.alpha = 0x08;
    const Change changes[] = { { "thicker line", thickerLine, 2.0 },
                               { "wider glow", widerGlow, 1.5 },
                               { "fainter glow", fainterGlow, 0.9 } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto strokedImage = draw (Drawing::stroked, change.stroke);
        const auto rasterisedImage = draw (Drawing::rasterised, change.stroke);
        const auto stroked = ink (strokedImage), rasterised = ink (rasterisedImage);

        for (const auto ratio : { stroked / usualStroked, rasterised / usualRasterised })
        {
            if (change.inkRatio > 1.0)
                EXPECT_GT (ratio, change.inkRatio);
            else
                EXPECT_LT (ratio, change.inkRatio);
        }

        // And the two drawings still agree with each other.
        EXPECT_NEAR (rasterised / stroked, 1.0, 0.03);
        EXPECT_LT (meanDifference (strokedImage, rasterisedImage), 1.0);
    }
}

// A scope of a sine whose up and down travel hovers around ten view
// heights, frame after frame, shows the rasterised picture every time, never
// switching to the stroked one and back.
TEST (CurveStroke, SteadySignalKeepsOneDrawing)
{
    OscilloscopeComponent automatic, rasterised;
    automatic.setSize (450, 300);
    rasterised.setSize (450, 300);
    rasterised.setCurveDrawing (Drawing::rasterised);

    // A 1 kHz sine fills the window with about 43 cycles; at an amplitude of
    // 0.065 both channels together travel about ten heights.
    for (int frame = 0; frame < 10; ++frame)
    {
        SCOPED_TRACE ("frame " + std::to_string (frame));
        const float amplitude = 0.060f + 0.001f * (float) frame;
        std::vector<float> left ((size_t) OscilloscopeComponent::ringLength), right (left.size());

        for (size_t n = 0; n < left.size(); ++n)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * (double) n / 48000.0;
            left[n] = amplitude * (float) std::sin (phase);
            right[n] = amplitude * (float) std::cos (phase);
        }

        for (auto* view : { &automatic, &rasterised })
            view->pushSamples (left.data(), right.data(), (int) left.size());

        const auto shown = viewtest::render (automatic), expected = viewtest::render (rasterised);
        int differing = 0;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}
