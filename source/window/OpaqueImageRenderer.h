#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's software renderer, except for one case it handles a pixel
// at a time: an opaque image drawn at a whole-pixel position, at full opacity,
// into an image with an alpha channel (a window's back buffer on X11). The
// views draw their finished picture that way every frame, and the framework's
// conversion cost about as much as drawing the curves. Here each rectangle of
// the clip is converted a row at a time; the pixels are the framework's own.
// Anything else goes to the framework unchanged.
class OpaqueImageRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override;

    // Sets n opaque ARGB pixels from n RGB ones, as the framework's copy does.
    static void convertRow (juce::PixelARGB* destination, const juce::PixelRGB* source, int n) noexcept;
};
