#pragma once

#include "window/ApplicationLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The graphics context the window paints through, here into an image with an
// alpha channel, as the window's back buffer has.
inline std::unique_ptr<juce::LowLevelGraphicsContext> windowContext (const juce::Image& image)
{
    ApplicationLookAndFeel::install();
    return juce::LookAndFeel::getDefaultLookAndFeel().createGraphicsContext (image, {}, image.getBounds());
}
