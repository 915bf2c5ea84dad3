#pragma once

#include "FolderReveal.h"

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The playlist column: one row per playlist item with its measurements, and a
// bar of transport and selection buttons under the list. It never changes the
// playlist: it reads copies taken under the processor's lock and changes the
// current item only through the processor's selection operations.
class PlaylistPanel : public juce::Component,
                      public juce::ListBoxModel,
                      public juce::KeyListener
{
public:
    explicit PlaylistPanel (ZorvaQuellitAudioProcessor& processorToShow);
    ~PlaylistPanel() override;

    // Re-colours the buttons from the palette and reloads the list's rows.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Starts the transport; from the beginning when it stands at the end, where
    // it stopped itself after playing the file through.
    static void startPlayback (FileTransport& transport);

private:
    std::vector<PlaylistItem> getItemsSnapshot() const;

    // The row's second line: the measurements, or a note that they are pending.
    static juce::String getDetailsText (const PlaylistItem& item);

    // The details as drawn in a row of the given text width: one line, or two
    // broken between fields when one would not show them all.
    static juce::StringArray splitDetails (const juce::String& details, const juce::Font& font, float width);

    // Play/pause, shared by the button and the space key.
    void togglePlayback();

    juce::PopupMenu createRowMenu() const;
    void rowMenuItemChosen (int result);

    // The file that Reveal shows: the selected row's, or none.
    juce::File getFileToReveal() const;

    // Tests reach the menu, the details text and the Reveal target through
    // this, since a menu cannot be shown and a file manager should not be
    // opened there.
    friend struct PlaylistPanelTestAccess;

    ZorvaQuellitAudioProcessor& audioProcessor;

public:
    juce::ListBox listBox;

    // Opens the row menu at the pointer and reports the chosen item (0 when
    // dismissed). Tests put their own here: a real menu needs a screen.
    std::function<void (juce::PopupMenu, std::function<void (int)>)> showRowMenu =
        [] (juce::PopupMenu menu, std::function<void (int)> chosen)
        {
            menu.showMenuAsync (juce::PopupMenu::Options(), std::move (chosen));
        };

private:
    juce::TextButton playPauseButton;
    juce::TextButton stopButton;
    juce::TextButton previousButton;
    juce::TextButton nextButton;
    juce::TextButton revealButton;
    bool showAlbumArtwork = true;
    FolderReveal folderReveal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistPanel)
};
