/*
 * Tests PlaylistPanel against a ZorvaQuellitAudioProcessor: how each row is painted (details text,
 * colours, artwork box, title), how the list and the five-button bar are laid out, how a theme
 * refresh recolours the buttons, and how buttons, keys and row clicks drive the transport and the
 * current item. PlaylistPanelTestAccess reaches the panel's private menu, artwork flag, details
 * text and reveal target. PanelOverItems fills the playlist by hand under its lock, while
 * PanelOverImport imports real WAV files, so an analyser thread runs; its settle runs posted
 * messages and counts current-item changes. The reveal tests put an xdg-open script first on PATH
 * and read the arguments it received.
 */
#include "window/PlaylistPanel.h"

#include "engine/PlaylistFixtures.h"
#include "views/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>

using namespace playlistfixtures;
using viewtest::pixelNear;
using viewtest::ThemeGuard;

// The panel's private parts that a test cannot reach by clicking.
struct PlaylistPanelTestAccess
{
    static bool showsArtwork (const PlaylistPanel& panel) { return panel.showAlbumArtwork; }
    // Builds the same menu a right click shows, without opening it.
    static juce::PopupMenu rowMenu (const PlaylistPanel& panel) { return panel.createRowMenu(); }
    // Acts as if the menu returned this result: 0 is a dismissal, 1 is the artwork item.
    static void chooseFromRowMenu (PlaylistPanel& panel, int result) { panel.rowMenuItemChosen (result); }
    static juce::String detailsText (const PlaylistItem& item) { return PlaylistPanel::getDetailsText (item); }
    static juce::StringArray splitDetails (const juce::String& text, float width)
    {
        // The 9-point font here is the same one the test uses to measure each line it gets back.
        return PlaylistPanel::splitDetails (text, juce::Font (9.0f), width);
    }
    // The file Reveal would act on, read without starting a file manager.
    static juce::File fileToReveal (const PlaylistPanel& panel) { return panel.getFileToReveal(); }
};

namespace
{
    using Access = PlaylistPanelTestAccess;

    // A one-character string for the code point; the button texts are compared against these.
    juce::String glyph (int codePoint) { return juce::String::charToString ((juce::juce_wchar) codePoint); }

    // The panel's buttons have no names, so these texts are the only way to find them.
    const juce::String playText = glyph (0x25b6), stopText = glyph (0x25a0),
                       previousText = glyph (0x23ee), nextText = glyph (0x23ed), revealText = "Reveal";

    juce::TextButton* findButton (juce::Component& panel, const juce::String& text)
    {
        for (auto* child : panel.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    return button;

        // Null lets a caller test whether a button exists without failing.
        return nullptr;
    }

    // A button's click arrives as a posted message; this runs it.
    void click (juce::Button& b)
    {
        // triggerClick only posts the click, so the messages are drained to deliver it before the
        // test checks its effect.
        b.triggerClick();
        drainMessages();
    }

    // The test fails (through the exception) when the panel has no such button.
    juce::TextButton& button (juce::Component& panel, const juce::String& text)
    {
        if (auto* found = findButton (panel, text))
            return *found;

        throw std::runtime_error ("no button " + text.toStdString());
    }

    // Values picked to show rounding: 3.456 s shows as "3.46 s", -18.24 dB as "-18.2", a crest of
    // 4.04 as "4.0", and 44100 Hz as "44.1 kHz".
    PlaylistItem makeItem (const juce::String& path, bool analyzed)
    {
        PlaylistItem item;
        item.file = juce::File (path);
        item.analyzed = analyzed;
        item.durationSeconds = 3.456;
        item.rmsDb = -18.24;
        item.crestFactor = 4.04;
        item.isStereo = true;
        item.sampleRate = 44100.0;
        return item;
    }

    // A panel over a playlist filled by hand: no import, so no analyser thread.
    struct PanelOverItems
    {
        void add (const PlaylistItem& item)
        {
            // Takes the same lock the processor's playlist is guarded by, so the push does not
            // overlap the panel's reads.
            const juce::ScopedLock lock (processor.playlistLock);
            processor.playlist.push_back (item);
        }

        // Paints one row straight through paintListBoxItem, with no list box in between. The
        // default 250 x 44 is the column width and the list's row height.
        juce::Image paintRow (int row, bool selected, int width = 250, int height = 44)
        {
            auto image = viewtest::makeImage (width, height);
            juce::Graphics g (image);
            panel.paintListBoxItem (row, g, width, height, selected);
            return image;
        }

        // Declared before the panel, so it is built first and destroyed last; the panel is given
        // it at construction.
        ZorvaQuellitAudioProcessor processor;
        PlaylistPanel panel { processor };
    };

    // Text and glyphs are antialiased: their inked pixels lie between the
    // background and the text colour. The most strongly inked pixel of an area
    // tells which colour the text was drawn in.
    struct Ink
    {
        // Pixels that differ from the background by more than 24 in some channel.
        int pixels = 0;
        juce::Colour strongest;
        // The largest channel difference seen; the colour of that pixel is kept in strongest.
        int strength = 0;
    };

    Ink inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        Ink ink;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The distance to the background is the largest of the three channel differences.
                const auto diff = juce::jmax (std::abs (c.getRed() - background.getRed()),
                                              std::abs (c.getGreen() - background.getGreen()),
                                              std::abs (c.getBlue() - background.getBlue()));
                if (diff > 24)
                    ++ink.pixels;

                // A strict comparison, so on a tie the first pixel found stays the strongest.
                if (diff > ink.strength)
                {
                    ink.strength = diff;
                    ink.strongest = c;
                }
            }

        return ink;
    }

    // The area holds inked pixels, and the strongest of them lies at least half
    // way from the background towards the expected colour, on that line.
    ::testing::AssertionResult inkedIn (const juce::Image& image, juce::Rectangle<int> area,
                                        juce::Colour background, juce::Colour textColour)
    {
        // Fewer than four inked pixels is treated as no text at all.
        const auto ink = inkIn (image, area, background);

        if (ink.pixels < 4)
            return ::testing::AssertionFailure() << "only " << ink.pixels << " inked pixels";

        const auto rgb = [] (juce::Colour c) { return std::array<float, 3> { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() }; };
        const auto b = rgb (background), t = rgb (textColour), p = rgb (ink.strongest);

        float dot = 0, length = 0;
        for (size_t i = 0; i < 3; ++i)
        {
            dot += (p[i] - b[i]) * (t[i] - b[i]);
            length += (t[i] - b[i]) * (t[i] - b[i]);
        }

        // The share is the strongest pixel's projection onto the line from background to text
        // colour. With a background of (0,0,0), a text colour of (200,100,0) and a pixel of
        // (120,60,0): dot = 30000, length = 50000, share = 0.6. The projected point is (120,60,0),
        // which matches the pixel, so the check passes.
        const auto share = dot / length;

        for (size_t i = 0; i < 3; ++i)
            if (std::abs (b[i] + share * (t[i] - b[i]) - p[i]) > 20.0f)
                return ::testing::AssertionFailure() << "strongest ink " << ink.strongest.toDisplayString (false)
                                                     << " is not on the way to " << textColour.toDisplayString (false);

        if (share < 0.5f)
            return ::testing::AssertionFailure() << "strongest ink " << ink.strongest.toDisplayString (false)
                                                 << " is too faint for " << textColour.toDisplayString (false);

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult blankIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        const auto ink = inkIn (image, area, background);

        // Allows a difference of up to 2 per channel for rounding in the blend.
        if (ink.strength > 2)
            return ::testing::AssertionFailure() << "found " << ink.strongest.toDisplayString (false);

        return ::testing::AssertionSuccess();
    }

    // The 36 x 36 artwork box of a 44-pixel row, with 4 pixels above and below.
    const juce::Rectangle<int> artworkBox { 6, 4, 36, 36 };
    // The box inset by 2 on each side, which keeps its outline out of the check.
    const juce::Rectangle<int> boxInside { 8, 6, 32, 32 };
    // Title and details both start at x = 48 and end at 242, 8 pixels short of the 250-pixel row.
    const juce::Rectangle<int> titleArea { 48, 4, 194, 20 };
    const juce::Rectangle<int> detailsArea { 48, 22, 194, 18 };
}

//==============================================================================
TEST (PlaylistPanelRows, DetailsLineShowsTheMeasurements)
{
    // Only analyzed is set, so the expected line shows how the item's defaults are printed.
    PlaylistItem unreadable;
    unreadable.analyzed = true;

    PlaylistItem long48k;
    long48k.analyzed = true;
    long48k.durationSeconds = 600.004;
    long48k.rmsDb = -6.02;
    long48k.crestFactor = 12.96;
    long48k.sampleRate = 96000.0;

    const struct
    {
        PlaylistItem item;
        const char* expected;
    } cases[] = {
        { makeItem ("/m/a.wav", true), "3.46 s  |  -18.2 dB RMS  |  Crest 4.0  |  Stereo  |  44.1 kHz" },
        { unreadable, "0.00 s  |  -96.0 dB RMS  |  Crest 1.0  |  Mono  |  0.0 kHz" },
        { long48k, "600.00 s  |  -6.0 dB RMS  |  Crest 13.0  |  Mono  |  96.0 kHz" },
        { makeItem ("/m/a.wav", false), "[ Analyzing... ]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Access::detailsText (c.item), c.expected);
}

TEST (PlaylistPanelRows, AFileThatCannotBeOpenedSaysSoAndAnEmptyOneShowsItsRate)
{
    TempFolder folder;
    // A stereo tone at 44100 Hz and a mono file with no samples at 48000 Hz, which can be read. A
    // zero-byte file and a text file cannot.
    const auto tone = folder.writeConstant ("tone.wav", 0.5f, 2, 44100);
    const auto noSamples = folder.writeSamples ("no samples.wav", 48000.0, 1, 0, [] (int, int) { return 0.0f; });
    const auto empty = folder.touch ("empty.wav", {});
    const auto text = folder.touch ("notes.wav", "not audio at all, only words");

    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel { processor };
    panel.setSize (250, 735);
    processor.importFiles ({ tone.getFullPathName(), noSamples.getFullPathName(),
                             empty.getFullPathName(), text.getFullPathName() });
    // Waits for the analyser thread to measure all four before the items are read.
    ASSERT_TRUE (waitUntilMeasured (processor));

    std::vector<PlaylistItem> items;
    {
        // Copied under the playlist's lock, because the analyser thread writes these items.
        const juce::ScopedLock lock (processor.playlistLock);
        items = processor.playlist;
    }
    ASSERT_EQ (items.size(), 4u);

    // The file with no samples still shows its sample rate, whereas an unreadable file shows only
    // the note.
    const char* const expected[] = {
        "1.00 s  |  -6.0 dB RMS  |  Crest 1.0  |  Stereo  |  44.1 kHz",
        "0.00 s  |  -96.0 dB RMS  |  Crest 1.0  |  Mono  |  48.0 kHz",
        "Cannot be read",
        "Cannot be read",
    };

    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (items[i].file.getFileName());
        EXPECT_EQ (Access::detailsText (items[i]), expected[i]);

        // The item keeps its insert values; only the row tells them apart.
        if (i >= 2)
        {
            // The unreadable flag alone marks these rows; the measurements are the same zero
            // duration, -96 dB and zero rate an empty file could give.
            EXPECT_TRUE (items[i].unreadable);
            EXPECT_EQ (items[i].durationSeconds, 0.0);
            EXPECT_EQ (items[i].rmsDb, -96.0);
            EXPECT_EQ (items[i].sampleRate, 0.0);
        }
        else
        {
            EXPECT_FALSE (items[i].unreadable);
        }
    }

    // As painted: the measured rows' details reach across the column, the note
    // ends where its words do.
    const auto noteWidth = juce::Font (9.0f).getStringWidthFloat ("Cannot be read");
    for (int row = 0; row < 4; ++row)
    {
        auto image = viewtest::makeImage (250, 44);
        {
            juce::Graphics g (image);
            panel.paintListBoxItem (row, g, 250, 44, false);
        }
        const auto fill = row % 2 == 0 ? getRowColour() : getAlternateRowColour();
        // The rightmost x in the details area that is not plain row fill.
        int right = 0;
        for (int y = 22; y < 40; ++y)
            for (int x = 48; x < 242; ++x)
                if (! blankIn (image, { x, y, 1, 1 }, fill))
                    right = std::max (right, x);

        // Measured rows reach past x = 198. A note row must end between half and all of its text
        // width past 48, plus 3 pixels: a 60-pixel note would have to end between 78 and 111.
        if (row < 2)
            EXPECT_GT (right, 48 + 150) << row;
        else
            EXPECT_TRUE (right > 48 + noteWidth / 2 && right < 48 + noteWidth + 3) << row << ": " << right;
    }
}

TEST (PlaylistPanelRows, DetailsReadWholeInTheColumnsRows)
{
    const auto text = Access::detailsText (makeItem ("/m/a.wav", true));

    // The text widths of a row of the 250-pixel column with and without the
    // artwork box, and a narrower one.
    for (float width : { 194.0f, 234.0f, 150.0f })
    {
        SCOPED_TRACE (width);
        const auto lines = Access::splitDetails (text, width);
        // At most two lines, each fitting the width, and joining them with the separator gives the
        // text back, so the details are split only at separators.
        ASSERT_LE (lines.size(), 2);
        for (const auto& line : lines)
            EXPECT_LE (juce::Font (9.0f).getStringWidthFloat (line), width) << line;
        EXPECT_EQ (lines.joinIntoString ("  |  "), text);
    }

    // As painted: with the artwork box the details take two lines, both inked.
    PanelOverItems p;
    p.add (makeItem ("/m/a.wav", true));
    const auto image = p.paintRow (0, false);
    const auto fill = getRowColour();
    int firstLine = 0, secondLine = 0;
    // y < 31 splits the details area into its first line (rows 22 to 30) and its second (rows 31
    // to 39).
    for (int y = 22; y < 40; ++y)
        for (int x = 48; x < 242; ++x)
            (y < 31 ? firstLine : secondLine) += image.getPixelAt (x, y) != fill ? 1 : 0;
    // Both lines are inked, so the 194-pixel width really made the details wrap.
    EXPECT_GT (firstLine, 40);
    EXPECT_GT (secondLine, 40);
}

TEST (PlaylistPanelRows, RowsAlternateAndTheSelectedRowUsesTheSelectionColour)
{
    ThemeGuard theme;
    PanelOverItems p;
    p.add (makeItem ("/music/one.wav", true));
    p.add (makeItem ("/music/two.wav", false));

    for (const bool light : { false, true })
    {
        lightTheme = light;
        SCOPED_TRACE (light ? "light" : "dark");

        // Rows beyond the playlist still get the fill of their parity: 4 is even, so it gets the
        // row colour; 7 and -1 are odd, so they get the alternate colour.
        const struct { int row; bool selected; juce::Colour fill; } cases[] = {
            { 0, false, getRowColour() },
            { 1, false, getAlternateRowColour() },
            { 0, true, getSelectionColour() },
            { 1, true, getSelectionColour() },
            { 4, false, getRowColour() }, // beyond the playlist: background only
            { 7, false, getAlternateRowColour() },
            { -1, false, getAlternateRowColour() },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.row);
            const auto image = p.paintRow (c.row, c.selected);
            // Top-right and left-middle pixels, away from both text and artwork.
            EXPECT_TRUE (pixelNear (image, 246, 1, c.fill));
            EXPECT_TRUE (pixelNear (image, 0, 20, c.fill));
            // The separator along the bottom edge, faintly in the contrast colour.
            const auto separator = c.fill.overlaidWith (getContrastColour().withAlpha ((juce::uint8) 0x0d));
            EXPECT_TRUE (pixelNear (image, 0, 43, separator));
            EXPECT_TRUE (pixelNear (image, 249, 43, separator));
            // Row 42 is plain fill, so the separator is only one pixel high.
            EXPECT_TRUE (pixelNear (image, 100, 42, c.fill));

            const bool inPlaylist = c.row == 0 || c.row == 1;
            // Text is drawn only for rows that have an item.
            EXPECT_EQ (inPlaylist, inkIn (image, { 0, 0, 250, 42 }, c.fill).pixels > 0);
        }
    }
}

TEST (PlaylistPanelRows, PlaceholderTitleAndDetailsInBothThemes)
{
    ThemeGuard theme;
    PanelOverItems p;
    p.add (makeItem ("/music/Measured Track.wav", true));
    p.add (makeItem ("/music/Pending Track.flac", false));

    for (const bool light : { false, true })
    {
        lightTheme = light;

        for (const bool selected : { false, true })
        {
            SCOPED_TRACE (juce::String (light ? "light" : "dark") + (selected ? ", selected" : ""));

            for (const int row : { 0, 1 })
            {
                // The fill the row would have: the selection colour when selected, otherwise the
                // colour of its parity.
                const auto fill = selected ? getSelectionColour() : (row == 0 ? getRowColour() : getAlternateRowColour());
                const auto image = p.paintRow (row, selected);

                // The placeholder: background box, selection-coloured outline, faint accent note.
                EXPECT_TRUE (pixelNear (image, 8, 6, getBackgroundColour()));
                EXPECT_TRUE (pixelNear (image, 39, 37, getBackgroundColour()));

                for (const auto& edge : { juce::Point<int> (6, 20), juce::Point<int> (41, 20),
                                          juce::Point<int> (24, 4), juce::Point<int> (24, 39) })
                    EXPECT_TRUE (pixelNear (image, edge.x, edge.y, getSelectionColour()));

                EXPECT_TRUE (pixelNear (image, 5, 20, fill));
                EXPECT_TRUE (pixelNear (image, 24, 3, fill));

                // The note inside the box is drawn in the accent colour at alpha 0x66 over the box
                // background.
                const auto note = getBackgroundColour().overlaidWith (getAccentColour().withAlpha ((juce::uint8) 0x66));
                EXPECT_TRUE (inkedIn (image, boxInside, getBackgroundColour(), note));

                // The texts keep their colours on the selected row.
                EXPECT_TRUE (inkedIn (image, titleArea.withHeight (18), fill, getContrastColour()));

                // A measured row's details are the contrast colour at alpha 0xcc over the fill;
                // the analyzing row uses the accent text colour.
                const auto details = row == 0 ? fill.overlaidWith (getContrastColour().withAlpha ((juce::uint8) 0xcc))
                                               : getAccentTextColour();
                // Checked from y = 26 down, 4 rows below where the details area starts.
                EXPECT_TRUE (inkedIn (image, detailsArea.withTrimmedTop (4), fill, details)) << "row " << row;
            }
        }
    }
}

TEST (PlaylistPanelRows, TitleIsTheFileNameWithoutItsFolder)
{
    // Same name in another folder paints the same title; another name does not.
    PanelOverItems p;
    p.add (makeItem ("/one/folder/Song.wav", false));
    p.add (makeItem ("/another/place/Song.wav", false));
    p.add (makeItem ("/one/folder/Other.wav", false));

    // Painted selected, so all three share the selection fill and only the title text can make
    // them differ.
    const auto title = [&p] (int row)
    {
        // Same row parity for all three, so the fills agree.
        const auto image = p.paintRow (row, true);
        return image.getClippedImage (titleArea).createCopy();
    };

    const auto first = title (0), second = title (1), third = title (2);
    int differing12 = 0, differing13 = 0;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            differing12 += first.getPixelAt (x, y) != second.getPixelAt (x, y);
            differing13 += first.getPixelAt (x, y) != third.getPixelAt (x, y);
        }

    // Two paths with the same file name paint the same title pixel for pixel; a different name
    // changes some pixels.
    EXPECT_EQ (differing12, 0);
    EXPECT_GT (differing13, 0);
}

TEST (PlaylistPanelRows, MenuTogglesTheArtworkBoxOfEveryRow)
{
    PanelOverItems p;
    p.add (makeItem ("/music/one.wav", true));
    p.add (makeItem ("/music/two.wav", true));

    // Checks, on each call, that the menu holds exactly one item, and returns that item.
    const auto menuItem = [&p]
    {
        const auto menu = Access::rowMenu (p.panel);
        juce::PopupMenu::MenuItemIterator it (menu);
        EXPECT_TRUE (it.next());
        const auto item = it.getItem();
        EXPECT_FALSE (it.next()) << "the menu has one item";
        return item;
    };

    EXPECT_TRUE (Access::showsArtwork (p.panel));
    {
        const auto item = menuItem();
        // Item ID 1 is the result that chooseFromRowMenu must get to toggle the artwork.
        EXPECT_EQ (item.itemID, 1);
        EXPECT_EQ (item.text, "Show Album Artwork");
        EXPECT_TRUE (item.isEnabled);
        EXPECT_TRUE (item.isTicked);
    }

    // Dismissing the menu changes nothing.
    Access::chooseFromRowMenu (p.panel, 0);
    EXPECT_TRUE (Access::showsArtwork (p.panel));

    // Each choice of item 1 flips the flag; a second one below turns it back on.
    Access::chooseFromRowMenu (p.panel, 1);
    EXPECT_FALSE (Access::showsArtwork (p.panel));
    EXPECT_FALSE (menuItem().isTicked);

    for (const int row : { 0, 1 })
    {
        const auto fill = row == 0 ? getRowColour() : getAlternateRowColour();
        const auto image = p.paintRow (row, false);

        // No box: the texts start at x = 8 instead.
        EXPECT_TRUE (pixelNear (image, 6, 20, fill));
        EXPECT_TRUE (pixelNear (image, 8, 6, fill));
        EXPECT_TRUE (inkedIn (image, { 8, 4, 20, 18 }, fill, getContrastColour()));
        // The left 8 columns stay blank, so no part of the box is left behind.
        EXPECT_TRUE (blankIn (image, { 0, 0, 8, 42 }, fill));
    }

    Access::chooseFromRowMenu (p.panel, 1);
    EXPECT_TRUE (Access::showsArtwork (p.panel));
    EXPECT_TRUE (menuItem().isTicked);
    // With the box back, its interior is background again and the 6 columns left of it are blank.
    EXPECT_TRUE (pixelNear (p.paintRow (0, false), 8, 6, getBackgroundColour()));
    EXPECT_TRUE (blankIn (p.paintRow (0, false), { 0, 0, 6, 42 }, getRowColour()));
}

TEST (PlaylistPanelRows, ValidArtworkIsDrawnCentredInTheBox)
{
    // Nothing supplies artwork today, but a valid image takes the box's place.
    PanelOverItems p;
    auto item = makeItem ("/music/one.wav", true);
    // A solid red image, 10 wide and 20 high.
    item.artwork = juce::Image (juce::Image::ARGB, 10, 20, true);
    item.artwork.clear (item.artwork.getBounds(), juce::Colours::red);
    p.add (item);

    const auto image = p.paintRow (0, false);

    // 10 x 20 scaled into 36 x 36 keeps its shape: 18 x 36, centred at x = 15.
    EXPECT_TRUE (pixelNear (image, 24, 20, juce::Colours::red));
    EXPECT_TRUE (pixelNear (image, 16, 5, juce::Colours::red));
    EXPECT_TRUE (pixelNear (image, 10, 20, getRowColour()));
    EXPECT_TRUE (pixelNear (image, 38, 20, getRowColour()));
}

//==============================================================================
TEST (PlaylistPanelLayout, ListOverAButtonBarOfFiveSlots)
{
    using R = juce::Rectangle<int>;

    // The bar is the bottom 35 pixels: the list gets the height minus 35, and each button is its
    // cell inset by 2, so it is 31 high. At width 250 Reveal takes 70, and the other 180 make four
    // cells of 45. The buttons are then 41 wide at x = 2, 47, 92 and 137, and Reveal is 66 wide at
    // 182. At 252 the extra 2 pixels go to Reveal, which becomes 68 wide. At 254 each cell becomes
    // 46. At 400 a fifth of the width (80) is more than 70, so there are five equal cells.
    const struct
    {
        int width, height;
        R list, previous, playPause, stop, next, reveal;
    } cases[] = {
        // Reveal keeps a 70-pixel slot, so its word reads whole at the button font.
        { 250, 735, { 0, 0, 250, 700 }, { 2, 702, 41, 31 }, { 47, 702, 41, 31 }, { 92, 702, 41, 31 }, { 137, 702, 41, 31 }, { 182, 702, 66, 31 } },
        { 250, 435, { 0, 0, 250, 400 }, { 2, 402, 41, 31 }, { 47, 402, 41, 31 }, { 92, 402, 41, 31 }, { 137, 402, 41, 31 }, { 182, 402, 66, 31 } },
        { 252, 735, { 0, 0, 252, 700 }, { 2, 702, 41, 31 }, { 47, 702, 41, 31 }, { 92, 702, 41, 31 }, { 137, 702, 41, 31 }, { 182, 702, 68, 31 } },
        { 254, 735, { 0, 0, 254, 700 }, { 2, 702, 42, 31 }, { 48, 702, 42, 31 }, { 94, 702, 42, 31 }, { 140, 702, 42, 31 }, { 186, 702, 66, 31 } },
        // Wide enough that a fifth is more than Reveal needs: five equal cells.
        { 400, 735, { 0, 0, 400, 700 }, { 2, 702, 76, 31 }, { 82, 702, 76, 31 }, { 162, 702, 76, 31 }, { 242, 702, 76, 31 }, { 322, 702, 76, 31 } },
        { 250, 30, { 0, 0, 250, 0 }, { 2, 2, 41, 26 }, { 47, 2, 41, 26 }, { 92, 2, 41, 26 }, { 137, 2, 41, 26 }, { 182, 2, 66, 26 } },
        { 9, 3, { 0, 0, 9, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 5, 0 } },
    };

    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Resizing lays the children out again; each case is checked after its own resize.
        panel.setSize (c.width, c.height);

        EXPECT_EQ (panel.listBox.getBounds(), c.list);
        EXPECT_EQ (button (panel, previousText).getBounds(), c.previous);
        EXPECT_EQ (button (panel, playText).getBounds(), c.playPause);
        EXPECT_EQ (button (panel, stopText).getBounds(), c.stop);
        EXPECT_EQ (button (panel, nextText).getBounds(), c.next);
        EXPECT_EQ (button (panel, revealText).getBounds(), c.reveal);
    }
}

TEST (PlaylistPanelLayout, ChildrenNamesTextsAndBackground)
{
    ThemeGuard theme;
    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel (processor);
    panel.setSize (250, 735);

    // The list box has its name, 44-pixel rows and the panel as its model.
    EXPECT_EQ (panel.listBox.getName(), "PlaylistListBox");
    EXPECT_EQ (panel.listBox.getRowHeight(), 44);
    EXPECT_EQ (panel.listBox.getModel(), &panel);
    // The panel does not take keyboard focus.
    EXPECT_FALSE (panel.getWantsKeyboardFocus());

    int buttons = 0;
    for (auto* child : panel.getChildren())
    {
        // Every child is visible, buttons and list box alike.
        EXPECT_TRUE (child->isVisible());
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            // No button has a component name, which is why the tests find them by text.
            EXPECT_TRUE (b->getName().isEmpty());
        }
    }
    // Exactly five buttons: previous, play, stop, next and Reveal.
    EXPECT_EQ (buttons, 5);

    for (const bool light : { false, true })
    {
        lightTheme = light;
        const auto image = viewtest::render (panel);

        // Around and between the buttons the panel's own background shows.
        EXPECT_TRUE (pixelNear (image, 45, 715, getBackgroundColour()));
        EXPECT_TRUE (pixelNear (image, 0, 734, getBackgroundColour()));
        EXPECT_TRUE (pixelNear (image, 249, 701, getBackgroundColour()));
    }
}

TEST (PlaylistPanelLayout, RefreshRecoloursTheButtonTextsFromThePalette)
{
    ThemeGuard theme;
    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel (processor);

    const auto textColour = [&panel] (const juce::String& text)
    {
        // The text colour a button shows when it is off, read from the button itself.
        return button (panel, text).findColour (juce::TextButton::textColourOffId);
    };

    for (const auto& text : { playText, stopText, previousText, nextText })
        EXPECT_EQ (textColour (text), juce::Colour (0xffd07aff));
    EXPECT_EQ (textColour (revealText), juce::Colour (0xffffffff));

    lightTheme = true;
    // Changing lightTheme alone leaves the buttons as they were until refresh is called.
    EXPECT_EQ (textColour (playText), juce::Colour (0xffd07aff)) << "only a refresh re-colours";

    panel.refresh();
    for (const auto& text : { playText, stopText, previousText, nextText })
        EXPECT_EQ (textColour (text), juce::Colour (0xff7a1bbd));
    EXPECT_EQ (textColour (revealText), juce::Colour (0xff000000));
}

TEST (PlaylistPanelLayout, RefreshUpdatesTheListsRows)
{
    ThemeGuard theme;
    PanelOverItems p;
    p.panel.setSize (250, 735);

    EXPECT_EQ (p.panel.getNumRows(), 0);
    EXPECT_EQ (p.panel.listBox.getRowContainingPosition (10, 10), -1);

    p.add (makeItem ("/music/one.wav", true));
    p.add (makeItem ("/music/two.wav", false));
    // getNumRows reads the playlist's size on each call, but the list box keeps the row count it
    // had until the next refresh.
    EXPECT_EQ (p.panel.getNumRows(), 2) << "every call reads the playlist afresh";
    EXPECT_EQ (p.panel.listBox.getRowContainingPosition (10, 50), -1) << "the list learns of rows at a refresh";

    p.panel.refresh();
    // Row 1 spans y 44 to 87, so (10,50) is in row 1 and (10,90) is below the last row.
    EXPECT_EQ (p.panel.listBox.getRowContainingPosition (10, 50), 1);
    EXPECT_EQ (p.panel.listBox.getRowContainingPosition (10, 90), -1);

    // The list box paints its rows through the panel.
    p.panel.listBox.selectRow (1);
    const auto image = viewtest::render (p.panel);
    // Row 0 is unselected, so its fill is the row colour and its box interior is background.
    EXPECT_TRUE (pixelNear (image, 246, 1, getRowColour()));
    EXPECT_TRUE (pixelNear (image, 8, 10, getBackgroundColour()));
    // The selected row 1 shows the selection colour both beside its box and at the right edge, and
    // its title is drawn in the contrast colour.
    EXPECT_TRUE (pixelNear (image, 6, 20, getSelectionColour()));
    EXPECT_TRUE (pixelNear (image, 246, 45, getSelectionColour()));
    EXPECT_TRUE (pixelNear (image, 8, 50, getBackgroundColour()));
    EXPECT_TRUE (inkedIn (image, titleArea.translated (0, 44).withHeight (18), getSelectionColour(), getContrastColour()));
}

//==============================================================================
// With a real import the analyser thread runs, so these are threaded tests.
namespace
{
    // Three one-second WAV files imported in the order a, b, c: a is current,
    // loaded and stopped.
    struct PanelOverImport
    {
        // The files are written, the processor is prepared and the files are imported before the
        // change counter is hooked up. The closing settle runs the posted calls and resets the
        // count, so each test counts from zero.
        PanelOverImport()
        {
            for (auto name : { "a.wav", "b.wav", "c.wav" })
                files.push_back (folder.writeConstant (name, 0.5f, 2, 44100));

            // Prepared before any processBlock call, with 512-sample blocks at 44100 Hz.
            processor.setPlayConfigDetails (2, 2, 44100.0, 512);
            processor.prepareToPlay (44100.0, 512);
            processor.importFiles ({ files[0].getFullPathName(), files[1].getFullPathName(), files[2].getFullPathName() });
            processor.onCurrentItemChanged = [this] { ++currentItemChanges; };

            panel.setSize (250, 735);
            panel.refresh();
            settle();
        }

        // The callback captures this, so it is cleared before the members it touches are
        // destroyed.
        ~PanelOverImport() { processor.onCurrentItemChanged = nullptr; }

        // Runs the posted calls, then counts from zero again.
        int settle()
        {
            drainMessages();
            // Returns the changes counted since the last settle, and resets the count to zero.
            return std::exchange (currentItemChanges, 0);
        }

        // Each block is 512 frames, so the default 20 blocks advance about 10240 / 44100 ≈ 0.23 s.
        void render (int blocks = 20)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int i = 0; i < blocks; ++i)
                processor.processBlock (buffer, midi);
        }

        void playSomeOfIt()
        {
            processor.transportSource.start();
            render();
            // More than 0.1 s played, so a later rewind to 0 can be told apart from a small
            // advance.
            ASSERT_GT (processor.transportSource.getCurrentPosition(), 0.1);
        }

        bool playing() const { return processor.transportSource.isPlaying(); }
        double position() const { return processor.transportSource.getCurrentPosition(); }

        // A press at (10,10) on the list box, with the given modifiers and click count.
        juce::MouseEvent mouseEvent (juce::ModifierKeys mods, int clicks)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, mods,
                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                     &panel.listBox, &panel.listBox, now, { 10.0f, 10.0f }, now, clicks, false };
        }

        TempFolder folder;
        std::vector<juce::File> files;
        // Declared after the folder and files and before the panel, so the panel goes first and
        // the files last.
        ZorvaQuellitAudioProcessor processor;
        PlaylistPanel panel { processor };
        int currentItemChanges = 0;
    };
}

TEST (PlaylistPanelControlsConcurrency, PlayPauseAndSpaceToggleTheLoadedFile)
{
    PanelOverImport p;
    ASSERT_TRUE (p.processor.fileLoaded.load());

    // Four ways to toggle: the play button, space from the list box, shift+space, and ctrl+space
    // with no originating component. Each must both start and pause playback.
    const std::function<bool()> toggles[] = {
        [&p] { click (button (p.panel, playText)); return true; },
        [&p] { return p.panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &p.panel.listBox); },
        [&p] { return p.panel.keyPressed (juce::KeyPress (' ', juce::ModifierKeys::shiftModifier, ' '), &p.panel.listBox); },
        [&p] { return p.panel.keyPressed (juce::KeyPress (' ', juce::ModifierKeys::ctrlModifier, 0), nullptr); },
    };

    for (size_t i = 0; i < std::size (toggles); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_FALSE (p.playing());
        EXPECT_TRUE (toggles[i]());
        EXPECT_TRUE (p.playing());
        p.render (4);
        // The position after four 512-frame blocks must survive the pause.
        const auto pausedAt = p.position();
        EXPECT_TRUE (toggles[i]());
        EXPECT_FALSE (p.playing());
        EXPECT_GT (pausedAt, 0.0);
        EXPECT_DOUBLE_EQ (p.position(), pausedAt) << "a pause does not rewind";
        // Rewinds, so the next toggle starts from the beginning.
        p.processor.transportSource.setPosition (0.0);
    }

    // Nothing of this changes the current item.
    EXPECT_EQ (p.processor.currentItemIndex, 0);
    // Playing and pausing never counts as a current-item change.
    EXPECT_EQ (p.settle(), 0);
}

TEST (PlaylistPanelControlsConcurrency, PlayAndSpaceIgnoreDawSync)
{
    PanelOverImport p;
    // Even with DAW sync on, the play button and space drive the transport directly.
    p.processor.setDawSyncEnabled (true);

    click (button (p.panel, playText));
    EXPECT_TRUE (p.playing());
    EXPECT_TRUE (p.panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr));
    EXPECT_FALSE (p.playing());
}

TEST (PlaylistPanelControlsConcurrency, OtherKeysGoOnToTheList)
{
    PanelOverImport p;
    p.processor.transportSource.start();

    // Keys other than space are returned unhandled, so the list box gets them, and playback goes
    // on.
    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::returnKey),
                             juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 'p') })
    {
        EXPECT_FALSE (p.panel.keyPressed (key, &p.panel.listBox)) << key.getTextDescription();
        EXPECT_TRUE (p.playing());
    }
}

TEST (PlaylistPanelControlsConcurrency, WithoutALoadedFileTheControlsLeaveTheTransportAlone)
{
    PanelOverImport p;
    p.processor.clearLoadedFile();
    ASSERT_FALSE (p.processor.fileLoaded.load());

    // Space is still reported as handled, so it reaches nothing else, even though nothing plays.
    EXPECT_TRUE (p.panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), nullptr)) << "consumed all the same";
    click (button (p.panel, playText));
    click (button (p.panel, stopText));
    EXPECT_FALSE (p.playing());
    EXPECT_FALSE (p.processor.fileLoaded.load());
}

TEST (PlaylistPanelControlsConcurrency, StopHaltsAndRewinds)
{
    PanelOverImport p;
    p.playSomeOfIt();

    click (button (p.panel, stopText));
    EXPECT_FALSE (p.playing());
    // Stop rewinds to 0, and rendering afterwards does not move a stopped transport.
    EXPECT_EQ (p.position(), 0.0);
    p.render();
    EXPECT_EQ (p.position(), 0.0);

    // Stopped half-way (a pause), stop still rewinds.
    p.playSomeOfIt();
    // Clicking play while it plays pauses it; the assertion confirms the position was kept.
    click (button (p.panel, playText));
    ASSERT_GT (p.position(), 0.1);
    click (button (p.panel, stopText));
    EXPECT_EQ (p.position(), 0.0);

    // The next play starts at the beginning.
    click (button (p.panel, playText));
    // One 512-frame block is about 0.0116 s, under the 0.02 bound.
    p.render (1);
    EXPECT_LT (p.position(), 0.02);
    EXPECT_EQ (p.processor.currentItemIndex, 0);
}

TEST (PlaylistPanelControlsConcurrency, PreviousAndNextStepWithWrapAroundKeepingThePlayingState)
{
    PanelOverImport p;

    // Starting at item 0: next wraps from 2 back to 0, and previous wraps from 0 to 2.
    const struct { const juce::String& text; int expected; } steps[] = {
        { nextText, 1 }, { nextText, 2 }, { nextText, 0 }, { previousText, 2 }, { previousText, 1 }, { previousText, 0 },
    };

    for (const bool whilePlaying : { false, true })
    {
        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (whilePlaying ? "playing, " : "stopped, ") + step.text + " to " + juce::String (step.expected));

            if (whilePlaying)
                p.playSomeOfIt();

            click (button (p.panel, step.text));
            EXPECT_EQ (p.processor.currentItemIndex, step.expected);
            EXPECT_EQ (p.processor.currentFileName, p.files[(size_t) step.expected].getFileName());
            EXPECT_EQ (p.playing(), whilePlaying);
            // Whatever was playing, the new item starts at position 0.
            EXPECT_EQ (p.position(), 0.0) << "the new item starts at its beginning";
            // Each step is exactly one current-item change.
            EXPECT_EQ (p.settle(), 1);
        }

        // Each pass ends with the transport stopped.
        p.processor.transportSource.stop();
    }
}

TEST (PlaylistPanelControlsConcurrency, PreviousAndNextOnAnEmptyPlaylistDoNothing)
{
    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel (processor);

    click (button (panel, nextText));
    click (button (panel, previousText));
    click (button (panel, revealText));
    // Nothing was imported, so none of the three buttons finds an item to act on, and the index
    // stays -1.
    EXPECT_EQ (processor.currentItemIndex, -1);
    EXPECT_FALSE (processor.fileLoaded.load());
    EXPECT_EQ (panel.getNumRows(), 0);
}

TEST (PlaylistPanelControlsConcurrency, SelectingAnotherRowLoadsItStoppedAndTheCurrentRowReloadsNothing)
{
    PanelOverImport p;

    // The list follows the current item: nothing is reloaded, playback goes on.
    p.playSomeOfIt();
    const auto position = p.position();
    // Row 0 is already current, so selecting it neither reloads nor interrupts playback.
    p.panel.listBox.selectRow (0);
    EXPECT_TRUE (p.playing());
    EXPECT_EQ (p.position(), position);
    EXPECT_EQ (p.settle(), 0);

    // Another row: current, loaded from the start, stopped even though a file played.
    p.panel.listBox.selectRow (2);
    EXPECT_EQ (p.processor.currentItemIndex, 2);
    EXPECT_EQ (p.processor.currentFileName, "c.wav");
    EXPECT_FALSE (p.playing());
    EXPECT_EQ (p.settle(), 1);

    // One row at most: selecting another without deselecting still leaves one.
    p.panel.listBox.selectRow (1, false, false);
    EXPECT_EQ (p.panel.listBox.getNumSelectedRows(), 1);
    EXPECT_EQ (p.processor.currentItemIndex, 1);
    p.panel.listBox.selectRow (2);
    // Two changes: row 1 above and row 2 here.
    EXPECT_EQ (p.settle(), 2);

    // The list box's own keyboard navigation selects, and so makes current, too.
    EXPECT_TRUE (p.panel.listBox.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.processor.currentItemIndex, 1);
    EXPECT_TRUE (p.panel.listBox.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (p.processor.currentItemIndex, 0);
    EXPECT_EQ (p.settle(), 2);
}

TEST (PlaylistPanelControlsConcurrency, DoubleClickLoadsFromTheStartAndPlays)
{
    PanelOverImport p;

    // The current row too: loaded again from its start.
    p.playSomeOfIt();
    // Double-clicking the current row reloads it from 0 and plays; this still counts as one
    // change.
    p.panel.listBoxItemDoubleClicked (0, p.mouseEvent ({}, 2));
    EXPECT_EQ (p.processor.currentItemIndex, 0);
    EXPECT_TRUE (p.playing());
    EXPECT_EQ (p.position(), 0.0);
    EXPECT_EQ (p.settle(), 1);

    p.processor.transportSource.stop();
    p.panel.listBoxItemDoubleClicked (1, p.mouseEvent ({}, 2));
    EXPECT_EQ (p.processor.currentItemIndex, 1);
    EXPECT_EQ (p.processor.currentFileName, "b.wav");
    EXPECT_TRUE (p.playing());
    EXPECT_EQ (p.settle(), 1);

    // Rows outside 0 to 2 are ignored and leave item 1 current.
    for (const int outside : { -1, 3, 100 })
    {
        p.panel.listBoxItemDoubleClicked (outside, p.mouseEvent ({}, 2));
        EXPECT_EQ (p.processor.currentItemIndex, 1);
    }
    EXPECT_EQ (p.settle(), 0);
}

TEST (PlaylistPanelControlsConcurrency, LeftClickOpensNoMenu)
{
    PanelOverImport p;

    // A left click passed straight to the model opens no popup, and so dismissAllActiveMenus finds
    // nothing to close.
    p.panel.listBoxItemClicked (1, p.mouseEvent (juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (Access::showsArtwork (p.panel));
    // Called directly, the click does not go through the list box, so no row is selected.
    EXPECT_EQ (p.processor.currentItemIndex, 0) << "the click itself selects nothing";
    EXPECT_EQ (p.settle(), 0);
}

TEST (PlaylistPanelControlsConcurrency, ARightClickOnARowSelectsItAndOpensTheArtworkMenu)
{
    PanelOverImport p;
    int menusShown = 0;
    juce::PopupMenu shownMenu;
    std::function<void (int)> choose;
    // Replaces the popup with a capture, so no real menu runs. The test keeps the menu it was
    // given and calls the callback itself.
    p.panel.showRowMenu = [&] (juce::PopupMenu menu, std::function<void (int)> chosen)
    {
        ++menusShown;
        shownMenu = menu;
        choose = std::move (chosen);
    };

    // As the mouse does it: pressed and released on row 2's own component.
    auto* row = p.panel.listBox.getComponentAt (p.panel.listBox.getRowPosition (2, true).getCentre());
    ASSERT_NE (row, nullptr);
    ASSERT_EQ (p.panel.listBox.getRowNumberOfComponent (row), 2);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f },
                                       juce::ModifierKeys::rightButtonModifier, juce::MouseInputSource::defaultPressure,
                                       0.0f, 0.0f, 0.0f, 0.0f, row, row, now, { 20.0f, 20.0f }, now, 1, false);
    // Press and release go through the row component, as a real mouse would.
    row->mouseDown (rightClick);
    row->mouseUp (rightClick);

    // The list selects the row first, which makes its item current (stopped).
    EXPECT_EQ (p.panel.listBox.getSelectedRow(), 2);
    EXPECT_EQ (p.processor.currentItemIndex, 2);
    EXPECT_FALSE (p.playing());

    ASSERT_EQ (menusShown, 1);
    juce::PopupMenu::MenuItemIterator items (shownMenu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Show Album Artwork");
    EXPECT_TRUE (items.getItem().isTicked);
    EXPECT_FALSE (items.next());

    // Choosing it hides the boxes; dismissing a second menu changes nothing.
    choose (1);
    EXPECT_FALSE (Access::showsArtwork (p.panel));
    row->mouseDown (rightClick);
    row->mouseUp (rightClick);
    ASSERT_EQ (menusShown, 2);
    // 0 is a dismissal, so the flag stays off.
    choose (0);
    EXPECT_FALSE (Access::showsArtwork (p.panel));

    // A left click on a row opens no menu.
    const juce::MouseEvent leftClick (juce::Desktop::getInstance().getMainMouseSource(), { 20.0f, 20.0f },
                                      juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                      0.0f, 0.0f, 0.0f, 0.0f, row, row, now, { 20.0f, 20.0f }, now, 1, false);
    row->mouseDown (leftClick);
    row->mouseUp (leftClick);
    // The count is unchanged: no third menu was opened.
    EXPECT_EQ (menusShown, 2);
    p.settle();
}

TEST (PlaylistPanelControlsConcurrency, RevealActsOnTheSelectedRowOnly)
{
    PanelOverImport p;

    // With no row selected, Reveal has only an empty File.
    EXPECT_EQ (Access::fileToReveal (p.panel), juce::File()) << "no row selected";

    p.panel.listBox.selectRow (1);
    EXPECT_EQ (Access::fileToReveal (p.panel), p.files[1]);

    // A file loaded from outside the playlist does not change what Reveal shows.
    const auto outside = p.folder.writeConstant ("elsewhere/d.wav", 0.5f);
    // loadFile changes the current file but not the selection, and Reveal follows the selection.
    p.processor.loadFile (outside);
    ASSERT_EQ (p.processor.currentFileName, "d.wav");
    EXPECT_EQ (Access::fileToReveal (p.panel), p.files[1]);

    p.panel.listBox.deselectAllRows();
    // Deselecting clears the reveal target again.
    EXPECT_EQ (Access::fileToReveal (p.panel), juce::File());
}

TEST (PlaylistPanelConcurrency, RowsTurnFromAnalyzingToDetailsWhileTheAnalyserMeasures)
{
    ThemeGuard theme;
    TempFolder folder;
    juce::StringArray paths;

    // Sixty 0.25-second stereo files, named track00 to track59, so that sorting by name keeps them
    // in order.
    for (int i = 0; i < 60; ++i)
        paths.add (folder.writeConstant ("track" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0.25f, 2, 44100).getFullPathName());

    ZorvaQuellitAudioProcessor processor;
    PlaylistPanel panel (processor);
    panel.setSize (250, 735);
    // Posted playlist changes refresh the panel, just as the window would.
    processor.onPlaylistChanged = [&panel] { panel.refresh(); };
    processor.importFiles (paths);
    panel.refresh(); // what the posted call will do: the list learns of the rows

    // Paint while the analyser writes its results. Nothing else here takes the
    // playlist's lock or the message queue's, so only the panel's own locking
    // keeps these copies apart from the analyser's writes.
    for (int i = 0; i < 30; ++i)
    {
        panel.refresh();
        viewtest::render (panel);
    }

    ASSERT_TRUE (pumpUntil ([&processor] { return allMeasured (processor); }));
    drainMessages();
    // Cleared while the panel still exists, because the callback holds a reference to it.
    processor.onPlaylistChanged = nullptr;

    // The posted refreshes brought every visible row its details.
    const auto image = viewtest::render (panel);

    // The list is 700 pixels high, so rows 0 to 14 (15 x 44 = 660) are fully visible.
    for (int row = 0; row < 15; ++row)
    {
        SCOPED_TRACE (row);
        const auto fill = row % 2 == 0 ? getRowColour() : getAlternateRowColour();
        EXPECT_TRUE (inkedIn (image, detailsArea.translated (0, 44 * row).withTrimmedTop (4), fill,
                              fill.overlaidWith (getContrastColour().withAlpha ((juce::uint8) 0xcc))));
    }
}

//==============================================================================
namespace
{
    // Puts a stand-in xdg-open first on PATH that writes its arguments, each
    // ended by a NUL byte, to a log, and makes an empty folder the working
    // directory, where a shell would create the files that the names ask for.
    struct StubFileManager
    {
        StubFileManager()
        {
            // The working directory is moved to an empty folder, so any file created through the
            // shell would appear here; the destructor restores it.
            folder["cwd"].createDirectory();
            previousDirectory = juce::File::getCurrentWorkingDirectory();
            folder["cwd"].setAsCurrentWorkingDirectory();

            const auto stub = folder["bin/xdg-open"];
            stub.getParentDirectory().createDirectory();
            // The log is written to a .part file and then moved into place, so nextArguments never
            // reads a half-written log.
            stub.replaceWithText ("#!/bin/sh\n"
                                  "printf '%s\\0' \"$@\" > '" + log.getFullPathName() + ".part'\n"
                                  "mv '" + log.getFullPathName() + ".part' '" + log.getFullPathName() + "'\n",
                                  false, false, "\n");
            stub.setExecutePermission (true);

            previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
            // The script's folder goes in front of the old PATH, so it is found before any other
            // xdg-open.
            setenv ("PATH", (folder["bin"].getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        }

        ~StubFileManager()
        {
            setenv ("PATH", previousPath.toRawUTF8(), 1);
            previousDirectory.setAsCurrentWorkingDirectory();
        }

        // The arguments of the stub's next run; empty when it did not run.
        juce::StringArray nextArguments()
        {
            juce::StringArray arguments;

            // Pumps messages for up to 10 seconds, waiting for the log to appear.
            if (! pumpUntil ([this] { return log.existsAsFile(); }, 10000))
                return arguments;

            juce::MemoryBlock bytes;
            log.loadFileAsData (bytes);
            // Deleting the log lets the next call wait for a fresh run.
            log.deleteFile();

            const auto* text = static_cast<const char*> (bytes.getData());
            // Every argument ends with a NUL, so each NUL closes one argument: the bytes "a\0b
            // c\0" give "a" and "b c".
            for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
                if (text[i] == '\0')
                {
                    arguments.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                    start = i + 1;
                }

            return arguments;
        }

        TempFolder folder;
        juce::File log = folder["xdg-open.log"];
        juce::File previousDirectory;
        juce::String previousPath;
    };
}

TEST (PlaylistPanelReveal, TheFoldersNameReachesTheFileManagerAsOneArgumentAndIsNeverRun)
{
    StubFileManager stub;
    PanelOverItems p;
    p.panel.setSize (250, 735);

    // Folder names that hold shell syntax (command substitution, variables, quotes, repeated and
    // trailing spaces, a newline, backslashes). Each must arrive as one literal argument, with
    // nothing in it run or expanded.
    const char* folderNames[] = {
        "music $(touch PWNED)",
        "music `touch PWNED`",
        "$HOME and ${HOME}",
        "say \"hi\" it's 'quoted'",
        "two words  and trailing space ",
        "first line\nsecond line; touch PWNED",
        "a\\\"b\" || touch PWNED; echo \"",
    };

    for (const auto* name : folderNames)
    {
        // A take.wav in each named folder; the row's item is that file.
        const auto file = stub.folder.touch (juce::String ("music/") + juce::String::fromUTF8 (name) + "/take.wav");
        p.add (makeItem (file.getFullPathName(), true));
    }
    p.panel.refresh();

    for (int row = 0; row < (int) std::size (folderNames); ++row)
    {
        const auto folder = stub.folder[juce::String ("music/") + juce::String::fromUTF8 (folderNames[row])];
        SCOPED_TRACE (folder.getFullPathName());

        p.panel.listBox.selectRow (row);
        click (button (p.panel, revealText));

        const auto arguments = stub.nextArguments();
        // Exactly one argument, equal to the full path of the folder that holds the file.
        ASSERT_EQ (arguments.size(), 1) << arguments.joinIntoString ("|").toStdString();
        EXPECT_EQ (arguments[0].toStdString(), folder.getFullPathName().toStdString());
    }

    juce::Array<juce::File> created;
    // Searches the whole temporary folder for any file that the touch commands in the names would
    // have created.
    stub.folder.root.findChildFiles (created, juce::File::findFilesAndDirectories, true, "PWNED*");
    EXPECT_TRUE (created.isEmpty()) << created[0].getFullPathName().toStdString();
    // The empty working directory must still be empty afterwards.
    EXPECT_EQ (stub.folder["cwd"].getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PlaylistPanelReveal, AFolderRowOpensItselfAndAMissingFolderStartsNothing)
{
    StubFileManager stub;
    PanelOverItems p;
    p.panel.setSize (250, 735);

    // A directory whose name ends in .wav: Reveal hands over the directory itself, not its parent.
    const auto folderItem = stub.folder["takes.wav"];
    folderItem.createDirectory();
    p.add (makeItem (folderItem.getFullPathName(), true));
    p.panel.refresh();

    p.panel.listBox.selectRow (0);
    click (button (p.panel, revealText));
    EXPECT_EQ (stub.nextArguments().joinIntoString ("|").toStdString(), folderItem.getFullPathName().toStdString());

    FolderReveal reveal;
    // reveal returns false when the folder is not there.
    EXPECT_FALSE (reveal.reveal (stub.folder["gone/take.wav"])) << "a folder that is not there is not handed on";
}
