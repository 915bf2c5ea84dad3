/*
 * Tests the static drawing helpers the views share: channel, grid and border colours, grid-line
 * placement, the stroke order of the two channel curves, the border, the title's contrast and
 * truncation, and that the views are non-opaque and childless. Most checks draw onto a small
 * image, either cleared to black, so litPixels can find what a call marked, or filled with the
 * theme background, then compare pixels against blended expected colours.
 */
#include "views/FrequencyView.h"
#include "views/OscilloscopeComponent.h"
#include "views/ViewFrame.h"
#include "views/WaterfallComponent.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using viewtest::pixelNear;

namespace
{
    const juce::Colour black (0xff000000);
    const juce::Colour white (0xffffffff);

    // Positions along one row (or one column) whose pixel is not black.
    std::vector<int> litPixels (const juce::Image& image, bool alongRow, int index)
    {
        std::vector<int> lit;
        const int length = alongRow ? image.getWidth() : image.getHeight();
        for (int i = 0; i < length; ++i)
            if ((alongRow ? image.getPixelAt (i, index) : image.getPixelAt (index, i)) != black)
                lit.push_back (i);
        return lit;
    }

    std::vector<int> litColumns (const juce::Image& image, int row) { return litPixels (image, true, row); }
    std::vector<int> litRows (const juce::Image& image, int column) { return litPixels (image, false, column); }
}

TEST (ViewFrame, ChannelAndFrameColours)
{
    EXPECT_EQ (ViewFrame::channelColour (0).getARGB(), 0xff00e5ffu);
    EXPECT_EQ (ViewFrame::channelColour (1).getARGB(), 0xffff9100u);
    EXPECT_EQ (ViewFrame::gridColour().getARGB(), 0x26555555u);
    EXPECT_EQ (ViewFrame::borderColour().getARGB(), 0x14ffffffu);
}

TEST (ViewFrame, GridLinePositionsAreTruncatedTowardZero)
{
    struct Case { float position; int pixel; };
    // Positions are truncated toward zero, not rounded: 0.99 lands on pixel 0 and 59.5 on 59.
    const Case cases[] = { { 37.9f, 37 }, { 37.0f, 37 }, { 0.99f, 0 }, { 59.5f, 59 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        auto image = viewtest::makeImage (100, 60);
        image.clear (image.getBounds(), black);
        juce::Graphics g (image);
        g.setColour (white);

        ViewFrame::drawVerticalGridLine (g, c.position, 60.0f);
        EXPECT_EQ (litColumns (image, 0), std::vector<int> { c.pixel });
        // The extent argument sets the line's length: 60 lit rows for the 60-pixel extent.
        EXPECT_EQ (litRows (image, c.pixel).size(), 60u) << "full height";

        image.clear (image.getBounds(), black);
        ViewFrame::drawHorizontalGridLine (g, c.position, 100.0f);
        EXPECT_EQ (litRows (image, 0), std::vector<int> { c.pixel });
        EXPECT_EQ (litColumns (image, c.pixel).size(), 100u) << "full width";
    }
}

TEST (ViewFrame, GridLineWithEmptyExtentDrawsNothing)
{
    auto image = viewtest::makeImage (50, 50);
    image.clear (image.getBounds(), black);
    juce::Graphics g (image);
    g.setColour (white);

    // A zero extent must leave the image untouched.
    ViewFrame::drawVerticalGridLine (g, 10.0f, 0.0f);
    ViewFrame::drawHorizontalGridLine (g, 10.0f, 0.0f);

    EXPECT_TRUE (litRows (image, 10).empty());
    EXPECT_TRUE (litColumns (image, 10).empty());
}

// Both channels on one horizontal path: the right channel's line must end on top,
// in the order left glow, left line, right glow, right line.
TEST (ViewFrame, RightCurveIsStrokedOverTheLeft)
{
    viewtest::ThemeGuard guard;

    // Two line alphas show that strokeChannelCurves uses the alpha it is given. The glow alpha
    // comes from CurveStroke's defaults.
    for (juce::uint8 lineAlpha : { (juce::uint8) 0xe6, (juce::uint8) 0xcc })
    {
        SCOPED_TRACE ((int) lineAlpha);
        auto image = viewtest::makeImage (100, 40);
        juce::Graphics g (image);
        ViewFrame::fillBackground (g);

        // Centred on y = 20.5, so row 20 is wholly inside the 1.5 line and the 4.0 glow.
        juce::Path path;
        path.startNewSubPath (0.0f, 20.5f);
        path.lineTo (100.0f, 20.5f);
        ViewFrame::strokeChannelCurves (g, path, path, lineAlpha);

        const auto cyan = ViewFrame::channelColour (0), orange = ViewFrame::channelColour (1);
        // The right channel must be blended last: glow then line for cyan, then glow then line for
        // orange.
        const auto expected = getBackgroundColour()
                                  .overlaidWith (cyan.withAlpha (CurveStroke {}.glow.alpha))
                                  .overlaidWith (cyan.withAlpha (lineAlpha))
                                  .overlaidWith (orange.withAlpha (CurveStroke {}.glow.alpha))
                                  .overlaidWith (orange.withAlpha (lineAlpha));
        EXPECT_TRUE (pixelNear (image, 50, 20, expected, 3));

        // Far from the path only the background remains.
        EXPECT_TRUE (pixelNear (image, 50, 5, getBackgroundColour(), 0));
    }
}

TEST (ViewFrame, BorderStaysWhiteInBothThemes)
{
    viewtest::ThemeGuard guard;

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        lightTheme = light;

        constexpr int w = 300, h = 80;
        auto image = viewtest::makeImage (w, h);
        juce::Graphics g (image);
        ViewFrame::fillBackground (g);
        ViewFrame::drawTitleAndBorder (g, "TIME DOMAIN / OSCILLOSCOPE", (float) w, (float) h);

        const auto background = getBackgroundColour();
        EXPECT_TRUE (pixelNear (image, w / 2, h / 2, background, 0));

        const auto border = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        // The border is one pixel wide on every edge, corners included. The pixel just inside it
        // shows plain background.
        for (auto [x, y] : { std::pair { 0, 50 }, { w - 1, 50 }, { 250, 0 }, { 250, h - 1 }, { 0, 0 }, { w - 1, h - 1 } })
            EXPECT_TRUE (pixelNear (image, x, y, border, 1));
        EXPECT_TRUE (pixelNear (image, 1, 50, background, 0));
        EXPECT_TRUE (pixelNear (image, 250, 1, background, 0));
    }
}

TEST (ViewFrame, TitleReadsInBothThemesOverWhateverLiesUnderIt)
{
    viewtest::ThemeGuard guard;
    const juce::String title ("TIME DOMAIN / OSCILLOSCOPE");
    // The measured region starts at (15, 12) with the title's width at 12-point size, matching
    // where drawTitleAndBorder places the text.
    const auto titleWidth = (int) juce::Font (12.0f).getStringWidthFloat (title);

    for (bool light : { false, true })
        for (auto under : { juce::Colour(), juce::Colour (0xff000000), juce::Colour (0xffffffff),
                            ViewFrame::channelColour (0), ViewFrame::channelColour (1) })
        {
            lightTheme = light;
            SCOPED_TRACE (juce::String (light ? "light" : "dark") + " over " + under.toDisplayString (true));

            auto image = viewtest::makeImage (300, 80);
            juce::Graphics g (image);
            ViewFrame::fillBackground (g);
            // A curve or the sonogram across the title's place.
            g.setColour (under);
            g.fillRect (0, 10, 300, 20);
            ViewFrame::drawTitleAndBorder (g, title, 300.0f, 80.0f);

            const auto text = viewtest::measureTextContrast (image, { 15, 12, titleWidth, 15 });
            // 4.5:1 is the WCAG contrast minimum for normal text.
            EXPECT_GE (text.ratio, 4.5) << text.text.toDisplayString (true) << " on " << text.around.toDisplayString (true);
            // Ensures text was actually drawn, so a high ratio cannot come from a near-empty
            // region.
            EXPECT_GT (text.textPixels, 100);
        }
}

TEST (ViewFrame, LongTitleEndsInAnEllipsisBefore215)
{
    viewtest::ThemeGuard guard;
    auto image = viewtest::makeImage (400, 40);
    juce::Graphics g (image);
    ViewFrame::fillBackground (g);
    // 110 characters would run far past 400 pixels. Drawn pixels must stop between 200 and 215,
    // which is where the text is cut short and the ellipsis ends.
    ViewFrame::drawTitle (g, juce::String::repeatedString ("WIDE TITLE ", 10));

    const auto background = getBackgroundColour();
    int lastDrawn = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y) != background)
                lastDrawn = juce::jmax (lastDrawn, x);

    EXPECT_GT (lastDrawn, 200);
    EXPECT_LT (lastDrawn, 215);
}

// The parent must be painted first: the waterfall leaves bands where its image
// does not reach.
TEST (ViewFrame, ViewsAreTransparentAndHaveNoChildren)
{
    OscilloscopeComponent scope;
    SpectrumComponent spectrum;
    WaterfallComponent waterfall;

    // Each view must let its parent's painting show through and must draw everything itself.
    for (juce::Component* view : { (juce::Component*) &scope, (juce::Component*) &spectrum, (juce::Component*) &waterfall })
    {
        EXPECT_FALSE (view->isOpaque());
        EXPECT_EQ (view->getNumChildComponents(), 0);
    }
}
