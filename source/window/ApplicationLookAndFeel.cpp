#include "ApplicationLookAndFeel.h"

#include "GlyphFallback.h"
#include "views/rendering/OpaqueImageRenderer.h"

JUCE_IMPLEMENT_SINGLETON (ApplicationLookAndFeel)

// Deleted with the framework's other singletons at shutdown, while it is still
// the default look-and-feel, which the look-and-feel's destructor allows.
ApplicationLookAndFeel::~ApplicationLookAndFeel()
{
    clearSingletonInstance();
}

juce::Typeface::Ptr ApplicationLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return GlyphFallback::withFallback (font, juce::LookAndFeel_V4::getTypefaceForFont (font));
}

// The window's back buffer has an alpha channel here, which the framework
// fills from an opaque picture a pixel at a time.
std::unique_ptr<juce::LowLevelGraphicsContext> ApplicationLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                             juce::Point<int> origin,
                                                                                             const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<OpaqueImageRenderer> (imageToRenderOn, origin, initialClip);
}

void ApplicationLookAndFeel::install()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* installed = getInstanceWithoutCreating())
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == installed)
            return;

    juce::LookAndFeel::setDefaultLookAndFeel (getInstance());

    // Fonts resolved before now hold the typefaces without the fallback.
    juce::Typeface::clearTypefaceCache();
   #endif
}
