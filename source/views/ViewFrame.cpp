#include "views/ViewFrame.h"

#include "views/Theme.h"

namespace ViewFrame
{
    juce::Colour channelColour (int channel)
    {
        return juce::Colour::fromString (channel == 0 ? "#ff00e5ff" : "#ffff9100");
    }

    juce::Colour gridColour()   { return juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x26); }
    juce::Colour labelColour()  { return juce::Colours::white.withAlpha ((juce::uint8) 0x66); }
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
                              juce::uint8 lineAlpha)
    {
        const juce::Path* paths[] = { &left, &right };

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto colour = channelColour (channel);

            g.setColour (colour.withAlpha (glowAlpha));
            g.strokePath (*paths[channel], juce::PathStrokeType (glowThickness));

            g.setColour (colour.withAlpha (lineAlpha));
            g.strokePath (*paths[channel], juce::PathStrokeType (lineThickness));
        }
    }

    void drawTitle (juce::Graphics& g, const juce::String& title)
    {
        g.setColour (labelColour());
        g.setFont (12.0f);
        g.drawText (title, juce::Rectangle<float> (15.0f, 12.0f, 200.0f, 15.0f),
                    juce::Justification::left, true);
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
