/*
 * Backs the playlist column. It builds the button bar and list, paints each row from a locked copy
 * of the processor's playlist, and passes clicks, double-clicks, selection changes and the space
 * key on to the processor's selection and transport calls. Each row count, paint and Reveal takes
 * a fresh snapshot, so a row index past the playlist's current end is skipped rather than read.
 * refresh re-applies the palette colours and reloads the rows. The artwork toggle lives in
 * showAlbumArtwork, which only the row menu flips.
 */
#include "PlaylistPanel.h"

#include "Fonts.h"
#include "ApplicationLookAndFeel.h"
#include "views/Theme.h"

namespace
{
    // Rows are 44 px high: the 36 px artwork box at y 4 leaves 4 px below it, and the name and
    // details lines each get half the height.
    constexpr int rowHeight = 44;
    constexpr int buttonBarHeight = 35;
    constexpr int buttonMargin = 2;
    // Reveal's slot never shrinks below this width while the four glyph cells can give it up.
    constexpr int minimumRevealSlot = 70;
    // 0x14 is 20 of 255, so button bodies are a tint of about 8% of the contrast colour.
    constexpr juce::uint8 buttonBodyAlpha = 0x14;
    // The same separator joins the detail fields and is searched for when breaking them over two
    // lines, so changing it changes both.
    const juce::String detailsSeparator ("  |  ");

    const juce::String playGlyph = juce::String::charToString ((juce::juce_wchar) 0x25b6);
    const juce::String stopGlyph = juce::String::charToString ((juce::juce_wchar) 0x25a0);
    const juce::String previousGlyph = juce::String::charToString ((juce::juce_wchar) 0x23ee);
    const juce::String nextGlyph = juce::String::charToString ((juce::juce_wchar) 0x23ed);
    const juce::String noteGlyph = juce::String::charToString ((juce::juce_wchar) 0x266b);
}

PlaylistPanel::PlaylistPanel (ZorvaQuellitAudioProcessor& processorToShow)
    : audioProcessor (processorToShow),
      listBox ("PlaylistListBox", this)
{
    ApplicationLookAndFeel::install();
    addAndMakeVisible (listBox);
    listBox.setRowHeight (rowHeight);
    // On the list, not the panel: the space key counts while the list has the focus.
    listBox.addKeyListener (this);
    listBox.setMultipleSelectionEnabled (false);

    playPauseButton.setButtonText (playGlyph);
    stopButton.setButtonText (stopGlyph);
    previousButton.setButtonText (previousGlyph);
    nextButton.setButtonText (nextGlyph);
    revealButton.setButtonText ("Reveal");

    for (auto* glyphButton : { &playPauseButton, &stopButton, &previousButton, &nextButton })
        glyphButton->setColour (juce::TextButton::textColourOffId, juce::Colour::fromString ("#ffc13cff"));

    revealButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    for (auto* button : { &playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton })
        addAndMakeVisible (button);

    playPauseButton.onClick = [this] { togglePlayback(); };

    stopButton.onClick = [this]
    {
        // Stop does nothing without a loaded file; when one is loaded it stops and rewinds to 0,
        // whereas play/pause keeps the position.
        if (! audioProcessor.fileLoaded)
            return;

        audioProcessor.transportSource.stop();
        audioProcessor.transportSource.setPosition (0.0);
    };

    previousButton.onClick = [this] { audioProcessor.selectPreviousItem(); };
    nextButton.onClick = [this] { audioProcessor.selectNextItem(); };

    revealButton.onClick = [this]
    {
        // getFileToReveal returns a default File when no row is selected, and that case is
        // skipped.
        const auto file = getFileToReveal();

        // Not the framework's revealToUser: it runs the path through a shell.
        if (file != juce::File())
            folderReveal.reveal (file);
    };

    // Overwrites the colours set above with the palette's and loads the rows.
    refresh();
}

PlaylistPanel::~PlaylistPanel()
{
    // The list holds a pointer to this panel as a key listener, so it is removed before the panel
    // goes away.
    listBox.removeKeyListener (this);
}

void PlaylistPanel::refresh()
{
    for (auto* glyphButton : { &playPauseButton, &stopButton, &previousButton, &nextButton })
        glyphButton->setColour (juce::TextButton::textColourOffId, getAccentTextColour());

    revealButton.setColour (juce::TextButton::textColourOffId, getContrastColour());

    // The framework's dark bodies would leave the texts unreadable in the light
    // theme, and the empty part of the list a dark block.
    for (auto* button : { &playPauseButton, &stopButton, &previousButton, &nextButton, &revealButton })
        button->setColour (juce::TextButton::buttonColourId, getContrastColour().withAlpha (buttonBodyAlpha));

    listBox.setColour (juce::ListBox::backgroundColourId, getBackgroundColour());

    listBox.updateContent();
    listBox.repaint();
}

std::vector<PlaylistItem> PlaylistPanel::getItemsSnapshot() const
{
    // The lock is held only while the vector is copied; callers then read the copy without holding
    // it.
    const juce::ScopedLock lock (audioProcessor.playlistLock);
    return audioProcessor.playlist;
}

void PlaylistPanel::paint (juce::Graphics& g)
{
    g.fillAll (getBackgroundColour());
}

void PlaylistPanel::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // Clamped to the panel height, so the list's height never goes negative in a very short panel.
    const auto barHeight = juce::jmin (height, buttonBarHeight);
    const auto barTop = height - barHeight;

    listBox.setBounds (0, 0, width, height - barHeight);

    // Four equal cells; Reveal takes what they leave over, and never less than
    // its word needs at the button font.
    const auto cell = juce::jmax (0, juce::jmin (width / 5, (width - minimumRevealSlot) / 4));
    // Example: width 400 gives min(80, 82) = 80 per cell and Reveal 80; width 300 gives min(60,
    // 57) = 57 and Reveal 72; width 50 gives -5, clamped to 0, so Reveal takes the whole bar.
    const auto buttonTop = barTop + buttonMargin;
    const auto buttonHeight = juce::jmax (0, barHeight - 2 * buttonMargin);
    int slot = 0;

    // Left to right: previous, play/pause, stop, next.
    for (auto* button : { &previousButton, &playPauseButton, &stopButton, &nextButton })
        button->setBounds (slot++ * cell + buttonMargin, buttonTop, juce::jmax (0, cell - 2 * buttonMargin), buttonHeight);

    revealButton.setBounds (4 * cell + buttonMargin, buttonTop, juce::jmax (0, width - 4 * cell - 2 * buttonMargin), buttonHeight);
}

int PlaylistPanel::getNumRows()
{
    // Copies the whole playlist just to count it, under the same lock as painting.
    return (int) getItemsSnapshot().size();
}

void PlaylistPanel::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The background and separator are drawn before the bounds check, so a row past the playlist's
    // end is still filled.
    if (rowIsSelected)
        g.fillAll (getSelectionColour());
    else
        g.fillAll (rowNumber % 2 == 0 ? getRowColour() : getAlternateRowColour());

    if (width > 0)
    {
        // 0x0d is about 5% opacity: a faint line on the row's bottom pixel row.
        g.setColour (getContrastColour().withAlpha ((juce::uint8) 0x0d));
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);
    }

    const auto items = getItemsSnapshot();

    // The playlist can shrink between the list's getNumRows and this paint, since each call takes
    // its own snapshot.
    if (rowNumber < 0 || rowNumber >= (int) items.size())
        return;

    const auto& item = items[(size_t) rowNumber];

    if (showAlbumArtwork)
    {
        const juce::Rectangle<int> box (6, 4, 36, 36);

        if (item.artwork.isValid())
        {
            // Images are drawn with the current colour's opacity: the separator's
            // would leave them almost invisible.
            g.setOpacity (1.0f);
            g.drawImageWithin (item.artwork, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                               juce::RectanglePlacement::centred);
        }
        else
        {
            g.setColour (getBackgroundColour());
            g.fillRect (box);
            g.setColour (getSelectionColour());
            g.drawRect (box.toFloat(), 1.0f);
            g.setColour (getAccentColour().withAlpha ((juce::uint8) 0x66));
            g.setFont (FontOptions (14.0f, juce::Font::plain));
            g.drawText (noteGlyph, box, juce::Justification::centred, true);
        }
    }

    // With artwork the text starts at 48 (box at 6, 36 wide, plus a 6 px gap); without it, at 8.
    // Both keep an 8 px right margin.
    const auto x = showAlbumArtwork ? 48 : 8;
    const auto textWidth = width - x - 8;
    // With height 44: the name goes at y 4 with height 20, and the details at y 22 with height 18.
    const auto half = height / 2;

    g.setColour (getContrastColour());
    g.setFont (FontOptions (12.0f, juce::Font::bold));
    g.drawText (item.file.getFileName(),
                juce::Rectangle<int> (x, 4, textWidth, half - 2).toFloat(),
                juce::Justification::left, true);

    g.setFont (FontOptions (9.0f, juce::Font::plain));

    // Pending rows show "[ Analyzing... ]" in the accent colour, and measured rows in a slightly
    // faded contrast colour.
    if (item.analyzed)
        g.setColour (getContrastColour().withAlpha ((juce::uint8) 0xcc));
    else
        g.setColour (getAccentTextColour());

    const juce::Rectangle<int> detailsArea (x, half, textWidth, half - 4);
    const auto lines = splitDetails (getDetailsText (item), g.getCurrentFont(), (float) textWidth);

    if (lines.size() == 1)
    {
        g.drawText (lines[0], detailsArea.toFloat(), juce::Justification::left, true);
        return;
    }

    // Too long for one line: two, broken between fields, each half as high.
    auto area = detailsArea;
    // With an 18 px details area each line is 9 px, matching the 9 pt font.
    const auto lineHeight = area.getHeight() / 2;

    for (const auto& line : lines)
        g.drawText (line, area.removeFromTop (lineHeight).toFloat(), juce::Justification::left, true);
}

juce::StringArray PlaylistPanel::splitDetails (const juce::String& details, const juce::Font& font, float width)
{
    // The pending and unreadable texts have no separator, so they always stay on one line and are
    // clipped if too wide.
    if (font.getStringWidthFloat (details) <= width || ! details.contains (detailsSeparator))
        return { details };

    // As many whole fields on the first line as fit, at least one.
    juce::StringArray fields;

    // Example: "a  |  b  |  c" yields fields a, b, c; the final field has no separator after it
    // and ends the loop.
    for (auto rest = details;;)
    {
        const auto end = rest.indexOf (detailsSeparator);

        if (end < 0)
        {
            fields.add (rest);
            break;
        }

        fields.add (rest.substring (0, end));
        rest = rest.substring (end + detailsSeparator.length());
    }

    // The first field stays on line one even if it alone is too wide; every remaining field goes
    // on line two, which may itself be clipped.
    int onFirstLine = 1;

    while (onFirstLine < fields.size()
           && font.getStringWidthFloat (fields.joinIntoString (detailsSeparator, 0, onFirstLine + 1)) <= width)
        ++onFirstLine;

    // Always exactly two strings here, which the painter draws in two half-height lines.
    return { fields.joinIntoString (detailsSeparator, 0, onFirstLine),
             fields.joinIntoString (detailsSeparator, onFirstLine) };
}

void PlaylistPanel::listBoxItemClicked (int, const juce::MouseEvent& event)
{
    // Left clicks only select through the list's own handling; right clicks open the menu.
    if (! event.mods.isRightButtonDown())
        return;

    // The menu may outlive the panel (the editor can be rebuilt while it is open).
    showRowMenu (createRowMenu(), [safeThis = juce::Component::SafePointer<PlaylistPanel> (this)] (int result)
                 {
                     if (safeThis != nullptr)
                         safeThis->rowMenuItemChosen (result);
                 });
}

juce::String PlaylistPanel::getDetailsText (const PlaylistItem& item)
{
    // Checked before unreadable, so an item still being analysed shows the pending note whatever
    // its other flags.
    if (! item.analyzed)
        return "[ Analyzing... ]";

    // Its values are the new item's, not a measurement of a silent file.
    if (item.unreadable)
        return "Cannot be read";

    // Example: 3.5 s, -18.24 dB, crest 4.06, stereo, 44100 Hz gives "3.50 s  |  -18.2 dB RMS  |
    // Crest 4.1  |  Stereo  |  44.1 kHz".
    return juce::String (item.durationSeconds, 2) + " s"
         + detailsSeparator + juce::String (item.rmsDb, 1) + " dB RMS"
         + detailsSeparator + "Crest " + juce::String (item.crestFactor, 1)
         + detailsSeparator + (item.isStereo ? "Stereo" : "Mono")
         + detailsSeparator + juce::String (item.sampleRate / 1000.0, 1) + " kHz";
}

juce::PopupMenu PlaylistPanel::createRowMenu() const
{
    juce::PopupMenu menu;
    // Id 1 is the value rowMenuItemChosen checks for; the item is ticked while artwork is shown.
    menu.addItem (1, "Show Album Artwork", true, showAlbumArtwork);
    return menu;
}

void PlaylistPanel::rowMenuItemChosen (int result)
{
    // A dismissed menu reports 0, and any id other than 1 is ignored.
    if (result != 1)
        return;

    showAlbumArtwork = ! showAlbumArtwork;
    listBox.updateContent();
    listBox.repaint();
}

void PlaylistPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // A double-click passes true to selectItem, while a plain selection change passes false.
    if (row >= 0 && row < getNumRows())
        audioProcessor.selectItem (row, true);
}

void PlaylistPanel::selectedRowsChanged (int lastRowSelected)
{
    // A selection that merely follows the current item must not reload it.
    if (lastRowSelected >= 0 && lastRowSelected < getNumRows() && lastRowSelected != audioProcessor.currentItemIndex)
        audioProcessor.selectItem (lastRowSelected, false);
}

bool PlaylistPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys return false, so the list still handles its own navigation keys.
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    togglePlayback();
    return true;
}

void PlaylistPanel::togglePlayback()
{
    // Without a loaded file, play/pause does nothing.
    if (! audioProcessor.fileLoaded)
        return;

    if (audioProcessor.transportSource.isPlaying())
        audioProcessor.transportSource.stop();
    else
        startPlayback (audioProcessor.transportSource);
}

void PlaylistPanel::startPlayback (FileTransport& transport)
{
    const auto length = transport.getLengthInSeconds();

    // Example: a 120 s file standing at 120 s rewinds to 0 before starting. A length of 0 skips
    // the rewind.
    if (length > 0.0 && transport.getCurrentPosition() >= length)
        transport.setPosition (0.0);

    transport.start();
}

juce::File PlaylistPanel::getFileToReveal() const
{
    // getSelectedRow returns -1 when nothing is selected, which the range check turns into an
    // empty File.
    const auto row = listBox.getSelectedRow (0);
    const auto items = getItemsSnapshot();

    if (row >= 0 && row < (int) items.size())
        return items[(size_t) row].file;

    return {};
}
