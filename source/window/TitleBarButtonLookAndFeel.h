#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The flat look of the header's glyph buttons: no body, a faint rounded outline,
// a faint fill while the pointer is over the button or holds it down, and the
// glyph at a fixed height in the button's own text colour.
class TitleBarButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
