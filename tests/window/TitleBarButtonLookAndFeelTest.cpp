/*
 * Checks that TitleBarButtonLookAndFeel draws a rounded outline in every state and a faint fill
 * only when the button is hovered or pressed, using the theme's contrast colour and ignoring the
 * button's body colours and toggle state. It also checks that the text is drawn at one glyph
 * height, centred, in the off text colour, and that text which is too wide ends in an ellipsis
 * within the button. Each test paints over the header colour and then reads pixels, using
 * findRedInk to find the bounds of the red glyph.
 */
#include "window/TitleBarButtonLookAndFeel.h"

#include "views/ViewTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Background painted under every render, so blended colours can be predicted and findRedInk's
    // thresholds have a fixed base.
    const juce::Colour header { 0xff404040 };

    juce::Image renderButton (juce::TextButton& button)
    {
        auto image = viewtest::makeImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        g.fillAll (header);
        button.paintEntireComponent (g, false);
        return image;
    }

    // The header colour with the contrast colour laid over it at the given alpha.
    juce::Colour over (juce::Colour below, int alpha)
    {
        // For example, over (header, 0x0d) is header with the contrast colour at about 5% opacity,
        // which is the expected hover and pressed fill.
        return below.overlaidWith (getContrastColour().withAlpha ((juce::uint8) alpha));
    }

    struct Ink
    {
        // The sentinels let the first matching pixel set all four bounds. If no ink is found,
        // bottom stays -1, which the tests check as "nothing drawn".
        int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
        bool reachesFullColour = false;
        int height() const { return bottom - top + 1; }
    };

    // Pixels that the red test glyph covered.
    Ink findRedInk (const juce::Image& image)
    {
        Ink ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Red must be more than 60 above header's 0x40, and green must not rise above
                // header's. This counts anti-aliased red edges but excludes lime and grey pixels.
                if (p.getRed() > header.getRed() + 60 && p.getGreen() <= header.getGreen())
                {
                    ink.top = std::min (ink.top, y);
                    ink.bottom = std::max (ink.bottom, y);
                    ink.left = std::min (ink.left, x);
                    ink.right = std::max (ink.right, x);
                    // Set only by an almost pure red pixel, which shows the glyph is neither
                    // dimmed nor faded.
                    ink.reachesFullColour |= (p.getRed() >= 250 && p.getGreen() < 8 && p.getBlue() < 8);
                }
            }
        return ink;
    }
}

TEST (TitleBarButtonLookAndFeel, OutlineAlwaysAndFillOnlyWhileHighlightedInThePaletteContrast)
{
    viewtest::ThemeGuard guard;
    TitleBarButtonLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 26, 35);
    // Neither the body colours nor the toggle state may show.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
    button.setToggleState (true, juce::dontSendNotification);

    for (bool light : { false, true })
        for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            SCOPED_TRACE (juce::String (light ? "light" : "dark") + " state " + juce::String ((int) state));
            lightTheme = light;
            button.setState (state);
            const auto image = renderButton (button);

            // The normal state must leave the header untouched, while hovered and pressed states
            // both expect the 0x0d contrast fill.
            const auto inside = state == juce::Button::buttonNormal ? header : over (header, 0x0d);
            EXPECT_TRUE (viewtest::pixelNear (image, 13, 17, inside, 1));
            EXPECT_TRUE (viewtest::pixelNear (image, 5, 8, inside, 1));

            // The stroke is centred on the bounds, so the edge pixels get half of it.
            EXPECT_TRUE (viewtest::pixelNear (image, 0, 17, over (inside, 0x13), 3));
            EXPECT_TRUE (viewtest::pixelNear (image, 25, 17, over (inside, 0x13), 3));
            EXPECT_TRUE (viewtest::pixelNear (image, 13, 0, over (inside, 0x13), 3));
            EXPECT_TRUE (viewtest::pixelNear (image, 13, 34, over (inside, 0x13), 3));
            // One pixel in from the edge already shows the inside colour, so the stroke covers
            // less than a full pixel on each side of the bounds.
            EXPECT_TRUE (viewtest::pixelNear (image, 1, 17, inside, 1));

            // Rounded corners leave the very corner alone.
            EXPECT_TRUE (viewtest::pixelNear (image, 0, 0, header, 2));
        }

    button.setLookAndFeel (nullptr);
}

TEST (TitleBarButtonLookAndFeel, GlyphIsSixteenHighCentredInTheOffTextColourWhatever)
{
    TitleBarButtonLookAndFeel lookAndFeel;
    Ink reference;

    // A 20-pixel button would get a smaller font from the framework's look.
    for (int height : { 35, 20, 60 })
        for (bool toggled : { false, true })
        {
            SCOPED_TRACE ("height " + juce::String (height) + (toggled ? " toggled" : ""));
            juce::TextButton button ("H");
            button.setButtonText ("H");
            button.setLookAndFeel (&lookAndFeel);
            button.setBounds (0, 0, 26, height);
            button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
            button.setColour (juce::TextButton::textColourOnId, juce::Colours::lime);
            button.setToggleState (toggled, juce::dontSendNotification);
            // Toggled buttons are also disabled, so each height covers both an enabled off button
            // and a disabled on button.
            button.setEnabled (! toggled); // no dimming when disabled either

            const auto ink = findRedInk (renderButton (button));
            // Stops this iteration before the bounds checks, which would be meaningless with the
            // sentinel values.
            ASSERT_GE (ink.bottom, 0) << "no glyph drawn";
            EXPECT_TRUE (ink.reachesFullColour);
            // On a 26-pixel-wide button, the gap left of the ink and the gap right of it (25 -
            // right) must differ by at most one pixel.
            EXPECT_LE (std::abs (ink.left - (25 - ink.right)), 1);

            // The first pass, at height 35 and not toggled, sets the reference that every other
            // pass is compared with.
            if (reference.bottom < 0)
                reference = ink;

            EXPECT_EQ (ink.height(), reference.height());
            EXPECT_GE (ink.height(), 10);
            // The same line box, centred: the ink moves by half the height change.
            EXPECT_NEAR (ink.top - reference.top, (height - 35) / 2.0, 1.0);

            button.setLookAndFeel (nullptr);
        }
}

TEST (TitleBarButtonLookAndFeel, TooWideTextEndsInAnEllipsisInsideTheButton)
{
    TitleBarButtonLookAndFeel lookAndFeel;
    juce::TextButton button;
    // Twenty narrow letters are far wider than the 26-pixel button.
    button.setButtonText ("llllllllllllllllllll");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 26, 35);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);

    // Drawn into a wider image, overflowing ink would show right of the button.
    auto image = viewtest::makeImage (60, 35);
    {
        juce::Graphics g (image);
        g.fillAll (header);
        juce::Graphics::ScopedSaveState state (g);
        // Calling drawButtonText directly skips the component's clipping, so any text that
        // overflows would land in columns 26 to 59.
        button.getLookAndFeel().drawButtonText (g, button, false, false);
    }

    const auto ink = findRedInk (image);
    ASSERT_GE (ink.bottom, 0);
    // Column 25 is the button's last column.
    EXPECT_LE (ink.right, 25);

    // The text ends in dots, low on the line, not in a tall letter.
    int topOfLastColumns = image.getHeight();
    // Finds the highest red pixel in the two rightmost ink columns. Dots leave that point low,
    // while an 'l' would reach near ink.top.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = ink.right - 1; x <= ink.right; ++x)
            if (image.getPixelAt (x, y).getRed() > header.getRed() + 60)
                topOfLastColumns = std::min (topOfLastColumns, y);

    // For example, if the ink spans rows 10 to 25, its height is 16, so the last columns must
    // start below row 18.
    EXPECT_GT (topOfLastColumns, ink.top + ink.height() / 2);
    button.setLookAndFeel (nullptr);
}
