/*
 * Checks the editor's drawing, its light and dark themes and its full-screen handling by sampling
 * pixels and colours. A helper paints only the editor's own paint() into an image, and tests
 * compare chosen pixels with the background, the separator column and the logo. The theme tests
 * click the theme button, drain the message queue, and then compare every themed colour with the
 * expected values and with a snapshot taken earlier. The window test nests the editor inside a
 * DocumentWindow to toggle full screen and to check the size limits that the timer restores. The
 * opaque tests paint the whole editor over two different fills and require the two results to be
 * identical.
 */
#include "EditorTestSupport.h"

using editortest::EditorFixture;
using editortest::glyph;
using viewtest::pixelNear;

namespace
{
    // The editor's own drawing, without its children.
    juce::Image paintEditorOnly (ZorvaQuellitAudioProcessorEditor& editor)
    {
        auto image = viewtest::makeImage (editor.getWidth(), editor.getHeight());
        juce::Graphics g (image);
        // Calling paint directly, instead of paintEntireComponent, keeps child components out of
        // the image, so each sampled pixel comes from the editor's own drawing alone.
        editor.paint (g);
        return image;
    }

    // The separator and the outline colours these tests expect are this colour, at a small alpha,
    // overlaid on the current background.
    juce::Colour contrastAt (juce::uint8 alpha)  { return getContrastColour().withAlpha (alpha); }

    // Every colour the theme sets, for comparing whole states.
    std::vector<juce::uint32> themedColours (ZorvaQuellitAudioProcessorEditor& e)
    {
        // The order of the pairs fixes the order of the returned vector, so two snapshots can be
        // compared element by element with EXPECT_EQ. These are the same pairs as the first
        // seventeen entries of the light-theme table below.
        const std::pair<const juce::Component*, int> entries[] = {
            { &e.titleLabel, juce::Label::textColourId },
            { &e.frequencyRangeLabel, juce::Label::textColourId },
            { &e.fullScreenButton, juce::TextButton::textColourOffId },
            { &e.themeButton, juce::TextButton::textColourOffId },
            { &e.importGroup, juce::GroupComponent::outlineColourId },
            { &e.importGroup, juce::GroupComponent::textColourId },
            { &e.logScaleButton, juce::TextButton::buttonOnColourId },
            { &e.logScaleButton, juce::TextButton::textColourOnId },
            { &e.logScaleButton, juce::TextButton::textColourOffId },
            { &e.dawSyncButton, juce::TextButton::buttonOnColourId },
            { &e.dawSyncButton, juce::TextButton::textColourOnId },
            { &e.dawSyncButton, juce::TextButton::textColourOffId },
            { &e.playButton, juce::TextButton::buttonColourId },
            { &e.playButton, juce::TextButton::textColourOffId },
            { &e.positionSlider, juce::Slider::thumbColourId },
            { &e.positionSlider, juce::Slider::trackColourId },
            { &e.statusLabel, juce::Label::textColourId },
        };

        std::vector<juce::uint32> colours;
        // findColour returns the colour the component would actually use, so a colour the theme
        // sets through a parent or the look-and-feel is captured as well.
        for (const auto& [component, id] : entries)
            colours.push_back (component->findColour (id).getARGB());
        return colours;
    }
}

TEST (EditorPaint, DarkBackgroundLogoAndSeparator)
{
    EditorFixture f;
    auto& e = *f.editor;
    const auto image = paintEditorOnly (e);
    const juce::Colour background (0xff121214);

    // A tolerance of 0 requires an exact match: the header area at (500, 30) and the bottom-left
    // corner are plain background.
    EXPECT_TRUE (pixelNear (image, 500, 30, background, 0));
    EXPECT_TRUE (pixelNear (image, 5, 795, background, 0));

    // Separator: column 272 from y 50 to 784, blended white at 0x14.
    const auto line = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
    // The top end, the middle and the bottom end of the line. A tolerance of 1 allows for rounding
    // in the blend.
    for (int y : { 50, 400, 784 })
        EXPECT_TRUE (pixelNear (image, 272, y, line, 1)) << y;
    // One pixel past each end and one column on each side stay pure background, so the line is
    // exactly one pixel wide and runs from y 50 to y 784 inclusive.
    EXPECT_TRUE (pixelNear (image, 272, 49, background, 0));
    EXPECT_TRUE (pixelNear (image, 272, 785, background, 0));
    EXPECT_TRUE (pixelNear (image, 271, 400, background, 0));
    EXPECT_TRUE (pixelNear (image, 273, 400, background, 0));

    // The logo, 24 x 24 at (15, 6): its dark disc with the ring around, transparent corners.
    EXPECT_TRUE (pixelNear (image, 14, 18, background, 0));
    // Columns 14 and 39 lie just outside the logo's 24-pixel span (x 15 to 38), at its mid-height.
    EXPECT_TRUE (pixelNear (image, 39, 18, background, 0));
    // The logo's corner is transparent, so the background shows through it; a tolerance of 2
    // allows for antialiasing at the disc's edge.
    EXPECT_TRUE (pixelNear (image, 15, 6, background, 2));
    // More than 100 of the 576 pixels in the logo's square must differ from the background, which
    // shows that the logo really was drawn.
    int changed = 0;
    for (int y = 6; y < 30; ++y)
        for (int x = 15; x < 39; ++x)
            changed += image.getPixelAt (x, y) != background ? 1 : 0;
    EXPECT_GT (changed, 100);
}

TEST (EditorPaint, SeparatorFollowsTheHeightAndVanishesWhenTooShort)
{
    EditorFixture f;
    auto& e = *f.editor;
    const juce::Colour background (0xff121214);

    // At height 800 the line ends at y 784, that is, 16 pixels above the bottom. At height 600 the
    // same rule puts its last pixel at y 584.
    e.setSize (700, 600);
    auto image = paintEditorOnly (e);
    EXPECT_NE (image.getPixelAt (272, 584), background);
    EXPECT_TRUE (pixelNear (image, 272, 585, background, 0));

    // Below the limits (a host could still do it): nothing, not a reversed line.
    e.setSize (700, 60);
    // At height 60 the bottom end would be 44, which is above the top end at 50, so nothing may be
    // drawn in column 272.
    image = paintEditorOnly (e);
    for (int y = 0; y < 60; ++y)
    {
        // Rows 6 to 29 are left unchecked; every other row in column 272 must be exact background.
        if (y < 6 || y >= 30)
        {
            EXPECT_TRUE (pixelNear (image, 272, y, background, 0)) << y;
        }
    }
}

TEST (EditorPaint, LogoImageIsFixedAndTransparentOutsideTheDisc)
{
    // The logo is built by a static function, so no editor is needed here.
    const auto logo = ZorvaQuellitAudioProcessorEditor::createLogoImage();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 128);
    EXPECT_EQ (logo.getHeight(), 128);
    EXPECT_TRUE (logo.hasAlphaChannel());

    // Both corners and (10, 10) lie outside the disc and must be fully transparent.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (127, 127).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (10, 10).getAlpha(), 0);

    // Disc body, the two channel dots and the arrow's green outline.
    EXPECT_TRUE (pixelNear (logo, 64, 118, juce::Colour (0xff121214), 1));
    // The two dots are sampled at the same height, 14 pixels apart, each against its own exact
    // colour.
    EXPECT_TRUE (pixelNear (logo, 56, 48, juce::Colour (0xff00e5ff), 2));
    EXPECT_TRUE (pixelNear (logo, 70, 48, juce::Colour (0xffff9100), 2));
    // The outline is thin and antialiased, so the test searches a 48 by 20 region for any pixel
    // close to full green instead of testing one fixed pixel.
    bool fullGreenOnTheOutline = false;
    for (int y = 50; y < 70; ++y)
        for (int x = 40; x < 88; ++x)
            fullGreenOnTheOutline |= viewtest::coloursNear (logo.getPixelAt (x, y), juce::Colour (0xff00ff66), 12);
    EXPECT_TRUE (fullGreenOnTheOutline);
    // Inside the arrowhead: green at 0x26 over the disc.
    EXPECT_TRUE (pixelNear (logo, 64, 40, juce::Colour (0xff121214).overlaidWith (juce::Colour (0x2600ff66)), 2));
    // The ring is purple over the dark body on the disc's edge.
    const auto ring = logo.getPixelAt (64, 4);
    // (64, 4) lies on the disc's top edge. Blue above green, together with a nonzero alpha,
    // distinguishes the ring from the transparent area outside.
    EXPECT_GT (ring.getBlue(), ring.getGreen());
    EXPECT_GT (ring.getAlpha(), 0);

    // Text: white in the name line, nothing white outside the text lines.
    bool whiteInName = false;
    // The name line is searched for any pixel brighter than 0.9 across rows 82 to 93.
    for (int x = 20; x < 108; ++x)
        for (int y = 82; y < 94; ++y)
            whiteInName |= logo.getPixelAt (x, y).getBrightness() > 0.9f;
    EXPECT_TRUE (whiteInName);

    // Every call draws the same pixels.
    EXPECT_TRUE (editortest::samePixels (logo, ZorvaQuellitAudioProcessorEditor::createLogoImage()));
}

TEST (EditorTheme, TheButtonSwitchesToLightAndBackAgain)
{
    EditorFixture f;
    auto& e = *f.editor;
    // These snapshots are taken in the dark theme, before any click, so the switch back can be
    // compared against them.
    const auto darkColours = themedColours (e);
    const auto darkLogo = e.logoImage;

    e.themeButton.triggerClick();
    // triggerClick posts its click asynchronously, so the queue must be drained before the new
    // theme can be observed.
    editortest::drainMessages();

    ASSERT_TRUE (lightTheme);
    EXPECT_EQ (e.themeButton.getButtonText(), glyph (0x263c));

    const auto image = paintEditorOnly (e);
    EXPECT_TRUE (pixelNear (image, 500, 30, juce::Colour (0xfff0f0f3), 0));
    // In the light theme the separator uses the same 0x14 alpha, blended from the contrast colour
    // instead of white.
    EXPECT_TRUE (pixelNear (image, 272, 400, juce::Colour (0xfff0f0f3).overlaidWith (contrastAt (0x14)), 1));

    struct ColourCase { const char* what; const juce::Component* c; int id; juce::uint32 expected; };
    // The expected light-theme value for each component and colour id. The last three entries are
    // colours that the theme never sets.
    const ColourCase lightCases[] = {
        { "title",          &e.titleLabel,          juce::Label::textColourId,             0xff8c20d6 },
        { "freq label",     &e.frequencyRangeLabel, juce::Label::textColourId,             0xb2000000 },
        { "full screen",    &e.fullScreenButton,    juce::TextButton::textColourOffId,     0xff000000 },
        { "theme",          &e.themeButton,         juce::TextButton::textColourOffId,     0xff000000 },
        { "group outline",  &e.importGroup,         juce::GroupComponent::outlineColourId, 0x26000000 },
        { "group text",     &e.importGroup,         juce::GroupComponent::textColourId,    0xb3000000 },
        { "log on",         &e.logScaleButton,      juce::TextButton::buttonOnColourId,    0xff8c20d6 },
        { "log text on",    &e.logScaleButton,      juce::TextButton::textColourOnId,      0xffffffff },
        { "log text off",   &e.logScaleButton,      juce::TextButton::textColourOffId,     0xff000000 },
        { "sync on",        &e.dawSyncButton,       juce::TextButton::buttonOnColourId,    0xff8c20d6 },
        { "sync text on",   &e.dawSyncButton,       juce::TextButton::textColourOnId,      0xffffffff },
        { "sync text off",  &e.dawSyncButton,       juce::TextButton::textColourOffId,     0xff000000 },
        { "play body",      &e.playButton,          juce::TextButton::buttonColourId,      0x338c20d6 },
        { "play text",      &e.playButton,          juce::TextButton::textColourOffId,     0xff7a1bbd },
        { "pos thumb",      &e.positionSlider,      juce::Slider::thumbColourId,           0xff8c20d6 },
        { "pos track",      &e.positionSlider,      juce::Slider::trackColourId,           0x4c000000 },
        { "status",         &e.statusLabel,         juce::Label::textColourId,             0xb3000000 },
        // Left as constructed in both themes.
        { "freq thumb",     &e.frequencyRangeSlider, juce::Slider::thumbColourId,          0xffff9100 },
        { "dB track",       &e.decibelRangeSlider,  juce::Slider::trackColourId,           0x66555555 },
        { "clear body",     &e.clearButton,         juce::TextButton::buttonColourId,      0x4cff4444 },
    };
    // The streamed label names the failing entry in the test output.
    for (const auto& c : lightCases)
        EXPECT_EQ (c.c->findColour (c.id).getARGB(), c.expected) << c.what;

    // The logo does not follow the theme.
    EXPECT_TRUE (editortest::samePixels (e.logoImage, darkLogo));

    e.themeButton.triggerClick();
    editortest::drainMessages();
    EXPECT_FALSE (lightTheme);
    EXPECT_EQ (e.themeButton.getButtonText(), glyph (0x2600));
    // After the second click every themed colour equals the dark snapshot exactly, so the toggle
    // is a full round trip.
    EXPECT_EQ (themedColours (e), darkColours);
    EXPECT_TRUE (pixelNear (paintEditorOnly (e), 500, 30, juce::Colour (0xff121214), 0));
}

TEST (EditorTheme, HeaderButtonsAndViewsFollowThePaletteWhenTheWholeEditorPaints)
{
    EditorFixture f;
    auto& e = *f.editor;

    // toggleTheme is called only when the current theme differs from the requested one, so each
    // pass paints in the intended palette whatever the state was before.
    for (bool light : { false, true })
    {
        if (light != lightTheme)
            e.toggleTheme();

        // Unlike paintEditorOnly, render draws the children too, so the header buttons and the
        // views appear in the image.
        const auto image = viewtest::render (e);
        const auto background = getBackgroundColour();
        // A header button's middle shows the header through it.
        EXPECT_TRUE (pixelNear (image, e.themeButton.getX() + 3, e.themeButton.getY() + 28, background, 1));
        // Its left edge carries the faint outline.
        EXPECT_TRUE (pixelNear (image, e.themeButton.getX(), e.themeButton.getY() + 17,
                                background.overlaidWith (contrastAt (0x13)), 3));
        // The views paint the same palette's background.
        EXPECT_TRUE (pixelNear (image, e.spectrum.getX() + e.spectrum.getWidth() / 2 + 3,
                                e.spectrum.getY() + e.spectrum.getHeight() - 30, background, 40));
    }
}

TEST (EditorWindow, FullScreenTogglesTheEnclosingDocumentWindowOnly)
{
    EditorFixture f;
    auto& e = *f.editor;

    // No parent, or a parent that is not a document window: nothing happens.
    e.toggleFullScreen();
    // The test asserts nothing here: with no parent, or with a plain Component as the parent, the
    // calls only have to return.
    juce::Component plainParent;
    plainParent.addAndMakeVisible (e);
    e.toggleFullScreen();
    plainParent.removeChildComponent (&e);

    juce::Component host;
    host.setSize (2000, 1500);
    // A window with no title-bar buttons that is not on the desktop. Its parent, host, gives the
    // area that full screen fills, so the full-screen bounds must equal host's local bounds.
    juce::DocumentWindow window ("ZorvaQuellit", juce::Colours::black, 0, false);
    window.setSize (1000, 900);
    host.addAndMakeVisible (window);

    juce::Component middle;
    middle.setSize (950, 800);
    middle.addAndMakeVisible (e);
    // Because the editor sits inside middle, toggleFullScreen has to look past a parent that is
    // not a window to find the DocumentWindow.
    window.setContentNonOwned (&middle, true);

    ASSERT_FALSE (window.isFullScreen());
    e.toggleFullScreen();
    EXPECT_TRUE (window.isFullScreen());
    EXPECT_EQ (window.getBounds(), host.getLocalBounds());
    e.toggleFullScreen();
    EXPECT_FALSE (window.isFullScreen());

    // Both the window and middle hold non-owning pointers. Detaching first means that neither
    // still refers to a component when the locals are destroyed in reverse order.
    window.clearContentComponent();
    middle.removeChildComponent (&e);

    // With the editor as the window's content, full screen lets it grow past
    // its usual maximum to the whole area, and the limits come back once the
    // window is out of full screen. (The size and place that the window gets
    // back are the framework's here, off the screen; the end-to-end test
    // checks them on a real one.)
    e.setSize (950, 800);
    // Passing true resizes the window to fit the editor's current 950 by 800 size.
    window.setContentNonOwned (&e, true);
    e.toggleFullScreen();
    EXPECT_EQ (window.getBounds(), host.getLocalBounds());
    EXPECT_GT (e.getWidth(), 1900);
    EXPECT_GT (e.getHeight(), 1400);
    // The constrainer is checked only after a timer tick: while the window is full screen, the
    // maximum width must be above the usual 1600.
    e.timerCallback();
    EXPECT_GT (e.getConstrainer()->getMaximumWidth(), 1600);

    e.toggleFullScreen();
    // After leaving full screen and ticking once more, the maximum size is back at exactly 1600 by
    // 1200.
    e.timerCallback();
    EXPECT_FALSE (window.isFullScreen());
    EXPECT_EQ (e.getConstrainer()->getMaximumWidth(), 1600);
    EXPECT_EQ (e.getConstrainer()->getMaximumHeight(), 1200);

    window.clearContentComponent();
}

//==============================================================================
namespace
{
    // The whole editor, children included, painted into a buffer that holds
    // `underneath` beforehand, as a window's back buffer may hold anything.
    juce::Image paintOver (ZorvaQuellitAudioProcessorEditor& editor, juce::Colour underneath, float scale)
    {
        // The buffer has the editor's size times the scale; for example, 950 by 800 at a scale of
        // 2 gives 1900 by 1600.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), true);
        juce::Graphics g (image);
        // The buffer is filled first, so any pixel that the editor leaves unpainted keeps this
        // colour and shows up as a difference.
        g.fillAll (underneath);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The transform is applied before painting, so the whole component tree draws at the
        // scale.
        editor.paintEntireComponent (g, false);
        return image;
    }

    void feedNoise (editortest::EditorFixture& f)
    {
        // Two channels of uniform noise in the range -1 to 1. The fixed seed 11 makes every run
        // produce the same samples.
        juce::AudioBuffer<float> noise (2, 4096);
        juce::Random random (11);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        // Each of the eight rounds pushes the noise through the processor and then lets the editor
        // drain it, so the views have real content to paint.
        for (int tick = 0; tick < 8; ++tick)
        {
            f.process (noise);
            f.editor->timerCallback();
        }
    }
}

// The editor is opaque: the window paints nothing under it, so every pixel
// must come out the same whatever the buffer held before, in every layout,
// including views hidden with bounds left over from a larger size.
TEST (EditorOpaque, EveryPixelIsPaintedWhateverLayBelow)
{
    // A laterWidth of 0 means that no second resize happens after the view mode is chosen.
    struct Case
    {
        const char* what;
        bool light;
        int width, height, modeId;
        bool collapsed;
        float scale;
        int laterWidth = 0, laterHeight = 0;
    };

    const Case cases[] = {
        { "all panes, default size",                  false,  950,  800, 1, false, 1.0f },
        { "all panes, light theme",                   true,   950,  800, 1, false, 1.0f },
        { "all panes, smallest, collapsed",           false,  650,  500, 1, true,  1.0f },
        { "all panes, largest",                       true,  1600, 1200, 1, false, 1.0f },
        { "sonogram only",                            false, 1600, 1200, 4, false, 1.0f },
        { "scope only, collapsed",                    true,   950,  800, 2, true,  1.0f },
        { "spectrum only after shrinking",            false, 1600, 1200, 3, false, 1.0f, 650, 500 },
        { "sonogram only after shrinking",            true,  1600, 1200, 4, true,  1.0f, 700, 520 },
        { "all panes at twice the scale",             false,  950,  800, 1, false, 2.0f },
        { "spectrum only at twice the scale",         true,   950,  800, 3, false, 2.0f },
        { "all panes at a fractional scale",          false,  950,  800, 1, false, 1.25f },
        { "sonogram only at a fractional scale",      true,   703,  555, 4, true,  1.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f;
        auto& e = *f.editor;
        // An opaque component has nothing painted beneath it, so any pixel it skips would show the
        // old buffer contents.
        EXPECT_TRUE (e.isOpaque());

        if (c.light)
            e.toggleTheme();

        e.setSize (c.width, c.height);
        feedNoise (f);

        if (c.collapsed)
            e.buttonClicked (&e.importPanelToggleButton);

        // Going by the case names, mode 1 shows all panes, 2 the scope only, 3 the spectrum only
        // and 4 the sonogram only.
        e.viewModeSelector.setSelectedId (c.modeId, juce::sendNotificationSync);

        // Shrinking after a single view has been chosen leaves the hidden views with the bounds of
        // the larger layout.
        if (c.laterWidth > 0)
            e.setSize (c.laterWidth, c.laterHeight);

        const auto overMagenta = paintOver (e, juce::Colour (0xffff00ff), c.scale);
        const auto overGreen = paintOver (e, juce::Colour (0xff00ff00), c.scale);
        // Two different fills underneath must give identical images; a pixel left unpainted would
        // differ between them.
        EXPECT_TRUE (editortest::samePixels (overMagenta, overGreen));
    }
}

// What makes the window cheaper to paint: the editor leaves the areas of the
// views it shows to them, and paints its background everywhere else.
TEST (EditorOpaque, OwnPaintLeavesTheShownViewsToThemselves)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setSize (1600, 1200);
    // The editor is enlarged, switched to spectrum only and then shrunk, as in the "after
    // shrinking" case above.
    e.viewModeSelector.setSelectedId (3, juce::sendNotificationSync);
    e.setSize (950, 800);

    const juce::Colour underneath (0xffff00ff);
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (underneath);
        // Only the editor's own paint runs here, so the spectrum's area keeps the magenta fill.
        e.paint (g);
    }

    // On a grid sampled every third pixel, a pixel is still exact magenta only when it lies inside
    // the spectrum's bounds. ASSERT stops at the first mismatch and reports its coordinates.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            ASSERT_EQ (image.getPixelAt (x, y) == underneath, e.spectrum.getBounds().contains (x, y))
                << "(" << x << ", " << y << ")";
}
