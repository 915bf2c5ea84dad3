/*
 * Draws the header's glyph buttons with a faint outline, a fainter fill when highlighted, and the
 * text at 16 px in the button's off colour whatever its state.
 */
#include "TitleBarButtonLookAndFeel.h"

#include "Fonts.h"

#include "views/Theme.h"

void TitleBarButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool shouldDrawButtonAsHighlighted, bool)
{
    // Not inset: the outer half of the outline is clipped away.
    const auto bounds = button.getLocalBounds().toFloat();

    if (shouldDrawButtonAsHighlighted)
    {
        // 0x0d against the outline's 0x26 keeps the hover fill fainter than the outline.
        g.setColour (getContrastColour().withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (bounds, 4.0f);
    }

    g.setColour (getContrastColour().withAlpha ((juce::uint8) 0x26));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

void TitleBarButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font (FontOptions (16.0f, juce::Font::plain)));
    // Always the off colour, so applyTheme only needs to set textColourOffId.
    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}
