/*
 * Renders the whole editor into an image and checks that each text in it reaches a contrast ratio
 * of at least 4.5 against what lies around it, in both themes and with the toggles both off and
 * on. textsOf lists the boxes where texts are drawn, in editor coordinates. expectReadable
 * measures each box with measureTextContrast and also requires more than 8 text pixels, so an
 * empty box cannot pass. LoadedWindow provides a selected row with full details and a second row
 * still awaiting measurement.
 */
#include "EditorTestSupport.h"

using editortest::drainMessages;
using editortest::EditorFixture;
using viewtest::measureTextContrast;

namespace
{
    // A loaded, measured file on the selected first row and a second file
    // still being measured, put straight into the playlist so that no
    // analyser thread changes them while the window is rendered.
    struct LoadedWindow : EditorFixture
    {
        LoadedWindow()
        {
            // Stops the editor's timer so that no tick runs between filling the playlist and
            // rendering.
            editor->stopTimer();
            const auto song = folder.writeConstant ("sine1k.wav", 0.25f);

            PlaylistItem measured;
            measured.file = song;
            measured.analyzed = true;
            measured.durationSeconds = 3.456;
            measured.rmsDb = -18.24;
            measured.crestFactor = 4.04;
            measured.isStereo = true;
            measured.sampleRate = 44100.0;

            PlaylistItem pending;
            pending.file = folder.file ("pending take.wav");

            {
                // The whole list is replaced while playlistLock is held.
                const juce::ScopedLock lock (processor.playlistLock);
                processor.playlist = { measured, pending };
            }

            // refresh makes the panel read the new rows; the selection and drainMessages then
            // settle the panel before any render.
            editor->playlistPanel.refresh();
            editor->playlistPanel.listBox.selectRow (0);
            drainMessages();
        }

        // Built before the constructor body uses it and, being a member of the derived type,
        // destroyed before the EditorFixture base.
        playlistfixtures::TempFolder folder;
    };

    struct TextBox
    {
        juce::String what;
        juce::Rectangle<int> box;
    };

    juce::Rectangle<int> inside (const juce::Component& c, int dx, int dy)
    {
        // getBoundsInParent gives editor coordinates for direct children; the insets keep the box
        // inside a control's outline.
        return c.getBoundsInParent().reduced (dx, dy);
    }

    // Where each text of the window lies, in the editor's coordinates: the
    // inside of a button (clear of its outline), a label's area, a row's lines.
    std::vector<TextBox> textsOf (ZorvaQuellitAudioProcessorEditor& e)
    {
        // Insets differ per control to stay clear of each one's border; the view-mode box also
        // drops the right 30 pixels of the combo box.
        std::vector<TextBox> texts = {
            { "title", e.titleLabel.getBounds() },
            { "full screen", inside (e.fullScreenButton, 5, 8) },
            { "theme", inside (e.themeButton, 5, 8) },
            { "Log Scale", inside (e.logScaleButton, 6, 3) },
            { "view mode", e.viewModeSelector.getBounds().withTrimmedRight (30).reduced (3, 3) },
            { "frequency range", e.frequencyRangeLabel.getBounds() },
            { "panel toggle", inside (e.importPanelToggleButton, 6, 3) },
            { "group caption", { e.importGroup.getX() + 4, e.importGroup.getY(), 200, 14 } },
            { "Import File...", inside (e.importButton, 6, 4) },
            { "Clear File", inside (e.clearButton, 6, 4) },
            { "DAW Sync", inside (e.dawSyncButton, 6, 4) },
            { "status", e.statusLabel.getBounds() },
        };

        // A disabled control is dimmed on purpose (Play while synced).
        if (e.playButton.isEnabled())
            texts.push_back ({ "Play", inside (e.playButton, 6, 5) });

        const std::pair<juce::Component*, const char*> viewTitles[] = {
            { &e.oscilloscope, "TIME DOMAIN / OSCILLOSCOPE" },
            { &e.spectrum, "FREQUENCY DOMAIN / SPECTRUM" },
            { &e.waterfall, "SONOGRAM / WATERFALL" },
        };

        for (const auto& [view, title] : viewTitles)
        {
            // Width comes from a 12-point default font; the box starts 15 pixels right of and 12
            // below each view's corner and is 15 high.
            const auto width = (int) juce::Font (12.0f).getStringWidthFloat (title);
            texts.push_back ({ title, { view->getX() + 15, view->getY() + 12, width, 15 } });
        }

        // The playlist column: both rows' lines and the five buttons.
        const auto panel = e.playlistPanel.getBounds();
        for (int row : { 0, 1 })
        {
            // Rows are 44 pixels tall; from each row's top, the title line spans 6 to 22 and the
            // details 22 to 40, starting 48 pixels in from the panel's left.
            const auto top = panel.getY() + e.playlistPanel.listBox.getY() + 44 * row;
            texts.push_back ({ "row " + juce::String (row) + " title", { panel.getX() + 48, top + 6, 120, 16 } });
            texts.push_back ({ "row " + juce::String (row) + " details", { panel.getX() + 48, top + 22, 190, 18 } });
        }

        // The panel's buttons have panel-relative bounds, so the panel's position is added to move
        // them into editor coordinates.
        for (auto* child : e.playlistPanel.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                texts.push_back ({ "playlist " + button->getButtonText(),
                                   button->getBounds().reduced (8, 5) + panel.getPosition() });

        return texts;
    }

    void expectReadable (ZorvaQuellitAudioProcessorEditor& e, const juce::String& state)
    {
        // One render per state, reused for every box.
        const auto image = viewtest::render (e);

        for (const auto& text : textsOf (e))
        {
            const auto measured = measureTextContrast (image, text.box);
            // On failure the message prints both measured colours and the box, so the offending
            // region can be found.
            EXPECT_GE (measured.ratio, 4.5) << state << ", " << text.what << ": " << measured.text.toDisplayString (true)
                                            << " on " << measured.around.toDisplayString (true) << " in "
                                            << text.box.toString();
            EXPECT_GT (measured.textPixels, 8) << state << ", " << text.what << ": no text in " << text.box.toString();
        }
    }
}

TEST (EditorContrast, EveryTextReadsAgainstWhatIsBehindItInBothThemes)
{
    LoadedWindow f;
    auto& e = *f.editor;
    ASSERT_TRUE (f.processor.fileLoaded.load());

    for (bool light : { false, true })
    {
        // Toggles only when needed, since the global theme may already match.
        if (lightTheme != light)
            e.toggleTheme();

        const juce::String theme (light ? "light" : "dark");
        expectReadable (e, theme);

        // The toggles' other state, and the status line that goes with sync.
        e.logScaleButton.setToggleState (true, juce::sendNotificationSync);
        e.dawSyncButton.setToggleState (true, juce::sendNotificationSync);
        // Confirms the click reached the processor, so the next render shows the synced status
        // line.
        ASSERT_TRUE (f.processor.dawSyncEnabled.load());
        expectReadable (e, theme + ", toggles on");
        // Turned back off so that the next theme starts from the same state.
        e.logScaleButton.setToggleState (false, juce::sendNotificationSync);
        e.dawSyncButton.setToggleState (false, juce::sendNotificationSync);
    }
}

TEST (EditorContrast, LiveInputStatusAndTheEmptyListReadInBothThemes)
{
    EditorFixture f;
    auto& e = *f.editor;

    for (bool light : { false, true })
    {
        if (lightTheme != light)
            e.toggleTheme();

        const auto image = viewtest::render (e);
        const auto status = measureTextContrast (image, e.statusLabel.getBounds());
        EXPECT_GE (status.ratio, 4.5) << (light ? "light" : "dark");

        // The list without rows shows the column's own background, not a dark block.
        const auto list = e.playlistPanel.listBox.getBounds() + e.playlistPanel.getPosition();
        // The centre pixel must lie within 8 of the background colour.
        EXPECT_TRUE (viewtest::pixelNear (image, list.getCentreX(), list.getCentreY(), getBackgroundColour(), 8))
            << (light ? "light" : "dark");
    }
}
