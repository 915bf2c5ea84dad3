/*
 * Holds the process-wide theme flag and the palette getters, each choosing between a light and a
 * dark colour string by the flag's value at the call.
 */
#include "views/Theme.h"

bool lightTheme = false;

namespace
{
    // Parses the chosen string anew at every call.
    juce::Colour pick (const char* light, const char* dark)
    {
        return juce::Colour::fromString (lightTheme ? light : dark);
    }
}

juce::Colour getBackgroundColour()    { return pick ("#fff0f0f3", "#ff121214"); }
juce::Colour getRowColour()           { return pick ("#ffebebee", "#ff161619"); }
juce::Colour getAlternateRowColour()  { return pick ("#fff5f5f8", "#ff1b1b1f"); }
juce::Colour getSelectionColour()     { return pick ("#ffd6c8e3", "#ff3a1d5d"); }
juce::Colour getAccentColour()        { return pick ("#ff8c20d6", "#ffc13cff"); }
juce::Colour getAccentTextColour()    { return pick ("#ff7a1bbd", "#ffd07aff"); }
