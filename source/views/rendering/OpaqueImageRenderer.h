#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The framework's software renderer, except for one case it handles a pixel
// at a time: an opaque image drawn at a whole-pixel position, at full opacity,
// into an image with an alpha channel (a window's back buffer on X11). The
// views draw their finished picture that way every frame, and the framework's
// conversion cost about as much as drawing the curves. Here each rectangle of
// the clip is converted a row at a time; the pixels are the framework's own.
// Anything else goes to the framework unchanged. A view that makes every
// pixel of its area opaque may also write them straight into the image.
class OpaqueImageRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override;

    // Where g draws through this renderer at whole pixels into an image with
    // an alpha channel, and area (in g's coordinates) lies wholly inside its
    // clip: calls write with the image's pixels of area, which it must all
    // set opaque, and returns true. Otherwise does nothing and returns false.
    static bool writeDirectly (juce::Graphics& g, juce::Rectangle<int> area,
                               const std::function<void (const juce::Image::BitmapData&)>& write);

    // Sets n opaque ARGB pixels from n RGB ones, as the framework's copy does.
    static void convertRow (juce::PixelARGB* destination, const juce::PixelRGB* source, int n) noexcept;
};
