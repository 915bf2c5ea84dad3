/*
 * Draws the frame the analysis views share: background, grid lines, the two channels' layered
 * curves, the title on its plate and the border. Theme-dependent colours are read from the palette
 * at each call, so a theme change shows at the next paint; the grid, border and channel colours
 * stay fixed.
 */
#include "views/ViewFrame.h"

#include "views/Theme.h"

namespace ViewFrame
{
    juce::Colour channelColour (int channel)
    {
        return juce::Colour::fromString (channel == 0 ? "#ff00e5ff" : "#ffff9100");
    }

    // Fixed colours for both themes; the low alpha (0x26 of 0xff) lets the background show through
    // the grid.
    juce::Colour gridColour()   { return juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x26); }
    // Texts follow the palette: white labels would vanish on the light background.
    juce::Colour labelColour()  { return getContrastColour().withAlpha ((juce::uint8) 0xb3); }
    juce::Colour borderColour() { return juce::Colours::white.withAlpha ((juce::uint8) 0x14); }

    void fillBackground (juce::Graphics& g)
    {
        g.fillAll (getBackgroundColour());
    }

    void drawVerticalGridLine (juce::Graphics& g, float x, float height)
    {
        g.drawVerticalLine ((int) x, 0.0f, height);
    }

    void drawHorizontalGridLine (juce::Graphics& g, float y, float width)
    {
        g.drawHorizontalLine ((int) y, 0.0f, width);
    }

    void strokeChannelCurves (juce::Graphics& g, const juce::Path& left, const juce::Path& right,
                              juce::uint8 lineAlpha, const CurveStroke& stroke)
    {
        const juce::Path* paths[] = { &left, &right };

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto colour = channelColour (channel);

            for (int layer = 0; layer < CurveStroke::layersPerChannel; ++layer)
            {
                // The layer's alpha replaces the colour's own, and each layer has its own stroke
                // type; the layers of one channel are stroked in index order.
                g.setColour (colour.withAlpha (stroke.layer (layer, lineAlpha).alpha));
                g.strokePath (*paths[channel], stroke.strokeType (layer));
            }
        }
    }

    void drawTitle (juce::Graphics& g, const juce::String& title)
    {
        g.setFont (12.0f);

        // The title sits on a plate of the background, so that curves and the
        // sonogram's colours under it never take its contrast away.
        const juce::Rectangle<float> titleBox (15.0f, 12.0f, 200.0f, 15.0f);
        // The plate's width follows the text but is capped at the box's 200 pixels.
        const auto textWidth = juce::jmin (titleBox.getWidth(), g.getCurrentFont().getStringWidthFloat (title));
        g.setColour (getBackgroundColour().withAlpha (titlePlateAlpha));
        const auto plate = titleBox.withWidth (textWidth).expanded (4.0f, 1.0f);
        // Expansion adds 4 pixels a side, so text 200 wide gives a plate from 11 to 219; the right
        // edge is cut back to the box's 215.
        g.fillRoundedRectangle (plate.withRight (juce::jmin (plate.getRight(), titleBox.getRight())), 3.0f);

        g.setColour (labelColour());
        g.drawText (title, titleBox, juce::Justification::left, true);
    }

    void drawBorder (juce::Graphics& g, float width, float height)
    {
        g.setColour (borderColour());
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 1.0f);
    }

    void drawTitleAndBorder (juce::Graphics& g, const juce::String& title, float width, float height)
    {
        drawTitle (g, title);
        drawBorder (g, width, height);
    }
}
