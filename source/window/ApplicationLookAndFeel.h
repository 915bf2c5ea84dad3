#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's default look-and-feel, for every window it opens (menus and
// dialogs too). It has two jobs beyond the plain LookAndFeel_V4:
//  - text: the default typefaces take the glyphs they lack from other fonts
//    (GlyphFallback);
//  - drawing: windows paint through OpaqueImageRenderer, which puts opaque
//    pictures into the window's back buffer a row at a time.
class ApplicationLookAndFeel final : public juce::LookAndFeel_V4,
                                     private juce::DeletedAtShutdown
{
public:
    // Makes it the process-wide default. Message thread; calling it again does
    // nothing. Does nothing off Linux, where neither job is needed.
    static void install();

    ~ApplicationLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ApplicationLookAndFeel)
};
