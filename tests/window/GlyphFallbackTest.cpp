/*
 * Checks, on Linux and BSD only, the glyph fallback that ApplicationLookAndFeel::install puts in
 * force. Most checks lay text out through a GlyphArrangement and compare its outline with the
 * outline of a private-use code point, which is drawn as the typeface's missing-glyph shape. A
 * character counts as covered only when its outline is non-empty and differs from that shape.
 * Other checks hold ordinary text to exactly the widths, glyph indices, offsets and outlines a
 * plain LookAndFeel_V4 gives, and check that mixed pieces sit one after another. Buttons and small
 * text are painted into images so their pixels can be compared. Fonts are made after install, so
 * they see the fallback.
 */
#include "window/ApplicationLookAndFeel.h"

#include "EditorTestSupport.h"
#include "window/Fonts.h"
#include "window/PlaylistPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

#if JUCE_LINUX || JUCE_BSD

namespace
{
    using editortest::glyph;
    using editortest::samePixels;

    // A private-use code point that no installed font has: drawn as the
    // typeface's missing-glyph shape.
    constexpr juce::juce_wchar missingCharacter = 0xe000;

    // The code points the test treats as the window's glyphs; at every test font each must give an
    // outline that is non-empty and unlike the missing-glyph one.
    const juce::juce_wchar windowGlyphs[] = { 0x25b2, 0x25bc, 0x26f6, 0x2600, 0x263c,
                                              0x25b6, 0x25a0, 0x23ee, 0x23ed, 0x266b };

    // Made when asked for: a font made before the framework starts would hold a stale typeface.
    std::vector<juce::Font> testFonts()
    {
        // Three sizes and styles, so coverage is checked at more than one height and also in bold.
        return { FontOptions (16.0f, juce::Font::plain), FontOptions (20.0f, juce::Font::bold),
                 FontOptions (11.0f, juce::Font::plain) };
    }

    // Every glyph is laid on one baseline from the origin, so two outlines compare equal only when
    // the glyphs and their positions are the same.
    juce::Path outlineOf (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        arrangement.createPath (path);
        return path;
    }

    // All a font gives for a text: its width, each glyph's place and the outline.
    struct Layout
    {
        // Measured with getStringWidthFloat; compared exactly, not within a tolerance.
        float width = 0.0f;
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        juce::Path outline;
    };

    Layout layoutOf (const juce::Font& font, const juce::String& text)
    {
        Layout layout;
        layout.width = font.getStringWidthFloat (text);
        // Fills the glyph indices and their x offsets together, for every character of the text.
        font.getGlyphPositions (text, layout.glyphs, layout.offsets);
        layout.outline = outlineOf (font, text);
        return layout;
    }

    // Runs the measurement with a plain LookAndFeel_V4 as the default look-and-feel.
    template <typename Result>
    Result withPlainLookAndFeel (const std::function<Result()>& measure)
    {
        // The look-and-feel lives on this stack frame, so the default is reset to nullptr below
        // before it is destroyed. The typeface cache is cleared on both sides so that no typeface
        // cached under one look-and-feel is used while measuring under the other.
        juce::LookAndFeel_V4 plain;
        juce::LookAndFeel::setDefaultLookAndFeel (&plain);
        juce::Typeface::clearTypefaceCache();

        // The look-and-feel is in force only during this call; the result is returned after the
        // default has been reset.
        auto result = measure();

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        return result;
    }

    juce::Image renderButton (juce::TextButton& button)
    {
        // The black fill gives both renders the same background, so any difference between them
        // comes from the text alone.
        auto image = viewtest::makeImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        button.paintEntireComponent (g, false);
        return image;
    }

    // The button painted with its text and then with the missing character.
    ::testing::AssertionResult paintsAGlyphOfItsOwn (juce::TextButton& button)
    {
        const auto text = button.getButtonText();
        const auto withText = renderButton (button);
        // The button shows the missing character for the second render and gets its own text back
        // afterwards, so the caller's button ends up as it was.
        button.setButtonText (glyph (missingCharacter));
        const auto withMissing = renderButton (button);
        button.setButtonText (text);

        // Identical pixels mean the text was drawn with the same shape as a character that no font
        // has.
        if (samePixels (withText, withMissing))
            return ::testing::AssertionFailure() << "\"" << text << "\" paints as the missing glyph";

        return ::testing::AssertionSuccess();
    }

    juce::TextButton& buttonWithText (juce::Component& parent, const juce::String& text)
    {
        // Searches only the direct children, and matches on the exact button text.
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    return *button;

        // Throwing fails the calling test, where returning a null reference could not.
        throw std::runtime_error ("no button " + text.toStdString());
    }
}

TEST (GlyphFallback, EveryGlyphOfTheWindowHasAnOutlineOfItsOwn)
{
    // Installed before testFonts builds any font, so every font is made with the fallback already
    // in force.
    ApplicationLookAndFeel::install();

    for (const auto& font : testFonts())
    {
        const auto missing = outlineOf (font, glyph (missingCharacter));
        // Asserting stops this font here, because each comparison below is made against this
        // shape.
        ASSERT_FALSE (missing.isEmpty());

        for (auto c : windowGlyphs)
        {
            const auto outline = outlineOf (font, glyph (c));
            EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) c;
            // Reports the code point and height, so a failure names the glyph and the font that
            // lack coverage.
            EXPECT_NE (outline, missing) << std::hex << (int) c << " at height " << font.getHeight();
        }
    }
}

TEST (GlyphFallback, OrdinaryTextIsMeasuredAndDrawnAsWithThePlainLookAndFeel)
{
    // Ordinary texts whose layout must not change, one of them beginning with a window glyph.
    const juce::String texts[] = { "Zorva Quellit v0.0.1", "Import File...", "Mode: Live Input (Hardware / DAW)",
                                   glyph (0x25b2) + " Hide Import Panel", "AVAWTo 1.0k" };
    // The full-screen glyph is measured separately, because its outline is expected to change.
    const auto fullScreen = glyph (0x26f6);

    // For each font the texts come first and the full-screen glyph last, so each font adds
    // std::size (texts) + 1 layouts in a fixed order.
    const auto measureAll = [&]
    {
        std::vector<Layout> layouts;
        for (const auto& font : testFonts())
        {
            for (const auto& text : texts)
                layouts.push_back (layoutOf (font, text));

            layouts.push_back (layoutOf (font, fullScreen));
        }
        return layouts;
    };

    // Measured under the plain look-and-feel first; install comes after, because
    // withPlainLookAndFeel leaves the default look-and-feel unset.
    const auto plain = withPlainLookAndFeel<std::vector<Layout>> (measureAll);
    ApplicationLookAndFeel::install();
    const auto withFallback = measureAll();

    ASSERT_EQ (plain.size(), withFallback.size());

    for (size_t i = 0; i < plain.size(); ++i)
    {
        // Five texts give six layouts per font, so the full-screen glyph sits at indices 5, 11 and
        // 17: each of these leaves a remainder of 5 when divided by 6.
        const auto isFullScreenGlyph = (i % (std::size (texts) + 1)) == std::size (texts);

        if (isFullScreenGlyph)
        {
            // The fallback is in force: the glyph the primary lacks changed.
            EXPECT_NE (plain[i].outline, withFallback[i].outline);
            continue;
        }

        // Exact float equality: the fallback must not move or resize any text the primary typeface
        // already covers.
        EXPECT_EQ (plain[i].width, withFallback[i].width) << i;
        EXPECT_EQ (plain[i].glyphs, withFallback[i].glyphs) << i;
        EXPECT_EQ (plain[i].offsets, withFallback[i].offsets) << i;
        EXPECT_EQ (plain[i].outline, withFallback[i].outline) << i;
    }
}

TEST (GlyphFallback, MixedTextPlacesEachGlyphAfterTheOnesBefore)
{
    ApplicationLookAndFeel::install();
    // Made after install, so its typeface includes the fallback.
    const juce::Font font = FontOptions (16.0f, juce::Font::plain);
    const juce::String pieces[] = { "Ab", glyph (0x23ee), glyph (0x23ed), " c", glyph (0x26f6) };

    juce::String text;
    std::vector<float> starts;
    float expectedWidth = 0.0f;

    // Each start is the sum of the widths of the pieces before it: starts[0] is 0, starts[1] is
    // the width of "Ab", and so on.
    for (const auto& piece : pieces)
    {
        starts.push_back (expectedWidth);
        expectedWidth += font.getStringWidthFloat (piece);
        text += piece;
    }

    // The width of the whole text must equal the sum of the widths of its pieces, within 1e-3.
    EXPECT_NEAR (font.getStringWidthFloat (text), expectedWidth, 1.0e-3f);

    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    // One glyph per character, so a piece's first glyph index is the total length of the pieces
    // before it.
    ASSERT_EQ (arrangement.getNumGlyphs(), text.length());

    const auto missing = outlineOf (font, glyph (missingCharacter));
    int index = 0;

    for (size_t p = 0; p < std::size (pieces); ++p)
    {
        // Each piece's first glyph starts where the pieces before it end, and
        // looks as the piece does on its own.
        const auto& positioned = arrangement.getGlyph (index);
        // The first glyph of each piece must start where the pieces before it end.
        EXPECT_NEAR (positioned.getLeft(), starts[p], 1.0e-3f) << pieces[p];

        juce::Path alone, inText;
        positioned.createPath (inText);
        juce::GlyphArrangement single;
        // The piece's first character is laid out on its own at the same x, so the two paths are
        // in the same coordinates and compare equal only when the glyph shapes match.
        single.addLineOfText (font, pieces[p].substring (0, 1), positioned.getLeft(), 0.0f);
        single.getGlyph (0).createPath (alone);
        EXPECT_EQ (inText, alone) << pieces[p];

        // The " c" piece starts with a space, which has no outline and so cannot be told apart
        // from the missing glyph.
        if (! positioned.isWhitespace())
        {
            EXPECT_NE (outlineOf (font, pieces[p].substring (0, 1)), missing) << pieces[p];
        }

        // The glyph index moves on by the piece's length: "Ab" adds 2, each single glyph adds 1.
        index += pieces[p].length();
    }
}

TEST (GlyphFallback, APaintedButtonShowsTheGlyphRatherThanTheMissingOne)
{
    ApplicationLookAndFeel::install();
    juce::TextButton previous (glyph (0x23ee));
    // A button with a size, so painting it has an area to fill.
    previous.setBounds (0, 0, 40, 35);
    EXPECT_TRUE (paintsAGlyphOfItsOwn (previous));
}

TEST (GlyphFallback, ThePlaylistPanelInstallsItForItsButtons)
{
    viewtest::ThemeGuard theme;
    ZorvaQuellitAudioProcessor processor;
    // The panel's constructor is expected to install the look-and-feel; this test itself calls
    // install nowhere.
    PlaylistPanel panel (processor);
    panel.setSize (400, 300);

    // The buttons are found by their glyph text; a missing button throws and fails the test.
    EXPECT_TRUE (paintsAGlyphOfItsOwn (buttonWithText (panel, glyph (0x23ee))));
    EXPECT_TRUE (paintsAGlyphOfItsOwn (buttonWithText (panel, glyph (0x23ed))));
}

TEST (GlyphFallback, TheEditorInstallsItForTheFullScreenButton)
{
    editortest::EditorFixture fixture;
    // The editor fixture builds the editor, which must make its full-screen button paint a glyph
    // of its own.
    EXPECT_TRUE (paintsAGlyphOfItsOwn (fixture.editor->fullScreenButton));
}


namespace
{
    // The brightest pixel of each row of a text drawn white on the dark row
    // colour, its top at y, in a box as the playlist draws its titles.
    std::vector<int> rowProfile (const juce::Font& font, const juce::String& text, float y)
    {
        // A 40 x 40 RGB image filled with the dark row colour. The text is drawn white into a 30 x
        // 20 box at x = 4 and at the given top.
        juce::Image image (juce::Image::RGB, 40, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff161619));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (4.0f, y, 30.0f, 20.0f), juce::Justification::left, false);

        std::vector<int> profile;
        for (int row = 0; row < image.getHeight(); ++row)
        {
            int brightest = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, row).getRed());
            profile.push_back (brightest);
        }
        return profile;
    }

    // Separate parts stacked in a glyph show as runs of inked rows with a row
    // of (almost) background between them.
    int inkedRuns (const std::vector<int>& profile)
    {
        // The red channel of the fill that rowProfile paints.
        const int background = 0x16;
        const int peak = *std::max_element (profile.begin(), profile.end());
        int runs = 0;
        bool inRun = false;

        for (auto value : profile)
        {
            // The share scales a row between the background (0) and the profile's peak (1). A run
            // starts above 0.6 and ends only below 0.35, so rows in between neither split a run
            // nor start a new one. For example, the values 22, 200, 255, 60, 240 with a peak of
            // 255 give shares 0, 0.76, 1, 0.16 and 0.94, and so two runs.
            const auto share = (float) (value - background) / (float) (peak - background);
            if (! inRun && share > 0.6f)
                ++runs;
            if (share > 0.6f)
                inRun = true;
            else if (share < 0.35f)
                inRun = false;
        }
        return runs;
    }
}

TEST (GlyphFallback, SmallTextKeepsAPixelRowBetweenAGlyphsStackedParts)
{
    ApplicationLookAndFeel::install();

    // Bold, as the row titles are, and the plain texts whose parts are big
    // enough to show at these sizes (a plain j's or a's dots at 9 to 12 px are
    // fainter than the test's threshold wherever they sit).
    const std::pair<const char*, int> cases[] = {
        { "i", juce::Font::bold }, { "j", juce::Font::bold }, { ":", juce::Font::bold }, { "\xc3\xa4", juce::Font::bold },
        { "i", juce::Font::plain }, { ":", juce::Font::plain },
    };

    // Six heights, six cases and four tops give 144 renders. The quarter-pixel tops check that the
    // gap holds at every sub-pixel placement.
    for (float height : { 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f })
        for (const auto& [text, style] : cases)
                for (float top : { 4.0f, 4.25f, 4.5f, 4.75f })
                {
                    const juce::Font font = FontOptions (height, style);
                    const auto profile = rowProfile (font, juce::String::fromUTF8 (text), top);
                    // Exactly two runs: the glyph's upper and lower parts, with a faint row
                    // between them.
                    EXPECT_EQ (inkedRuns (profile), 2) << text << " at " << height << (style != 0 ? " bold" : "")
                                                       << ", top " << top;
                }
}

TEST (GlyphFallback, CjkCharactersComeFromAnInstalledFontThatHasThem)
{
    ApplicationLookAndFeel::install();
    // The bold 12-pixel font, which is what the row titles use.
    const juce::Font font = FontOptions (12.0f, juce::Font::bold);
    const auto missing = outlineOf (font, glyph (missingCharacter));

    // Hanzi, kana and hangul, as file names carry them.
    for (juce::juce_wchar c : { 0x97f3, 0x4e50, 0x30c6, 0x30b9, 0xd55c })
    {
        const auto outline = outlineOf (font, glyph (c));
        EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) c << ": is a CJK font installed (scripts/install-deps.sh)?";
        EXPECT_NE (outline, missing) << std::hex << (int) c;
    }

    // A whole file name: every glyph its own, each after the one before.
    const auto name = juce::String::fromUTF8 ("\xe9\x9f\xb3\xe4\xb9\x90 take 2.wav");
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, name, 0.0f, 0.0f);
    // One glyph per character, so no character was dropped or merged.
    ASSERT_EQ (arrangement.getNumGlyphs(), name.length());
    // Each glyph starts strictly to the right of the one before, so none is drawn over another.
    for (int i = 1; i < arrangement.getNumGlyphs(); ++i)
        EXPECT_GT (arrangement.getGlyph (i).getLeft(), arrangement.getGlyph (i - 1).getLeft()) << i;
    // The width is additive across the split after the first two characters, where the CJK glyphs
    // meet the Latin text.
    EXPECT_NEAR (font.getStringWidthFloat (name),
                 font.getStringWidthFloat (name.substring (0, 2)) + font.getStringWidthFloat (name.substring (2)), 1.0e-3f);
}

#endif
