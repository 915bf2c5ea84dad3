/*
 * Drives the editor's controls as a user would and checks their effect on the processor, the views
 * and the status line: the range sliders, log scale, DAW sync, Clear, Play, the position slider,
 * the file dialog's result and selections in the playlist. ControlsFixture stops the editor's
 * timer, so tests call timerCallback themselves, and writes a one-second stereo file whose samples
 * are all 0.1. Buttons are clicked through triggerClick followed by drainMessages. expectEnabled
 * and expectLiveInput bundle the checks that several tests repeat.
 */
#include "EditorTestSupport.h"

using editortest::drainMessages;
using editortest::EditorFixture;

namespace
{
    struct ControlsFixture : EditorFixture
    {
        ControlsFixture()
        {
            editor->stopTimer();
            // 48000 frames at 48000 Hz make a one-second file, which is why later positions and
            // slider values read as fractions of a second.
            song = folder.writeSamples ("song.wav", 48000.0, 2, 48000, [] (int, int) { return 0.1f; });
        }

        // As the user clicks: the framework posts the click and toggles first.
        void click (juce::Button& button)
        {
            button.triggerClick();
            drainMessages();
        }

        void loadSong()
        {
            // Goes through the same entry point a dialog result takes, then requires that the load
            // succeeded.
            editor->loadChosenFile (song);
            ASSERT_TRUE (processor.fileLoaded.load());
        }

        playlistfixtures::TempFolder folder;
        juce::File song;
    };

    juce::uint32 statusColour (ZorvaQuellitAudioProcessorEditor& e)
    {
        return e.statusLabel.findColour (juce::Label::textColourId).getARGB();
    }

    void expectEnabled (ZorvaQuellitAudioProcessorEditor& e, bool play, bool clearAndSync)
    {
        EXPECT_EQ (e.playButton.isEnabled(), play);
        EXPECT_EQ (e.positionSlider.isEnabled(), play);
        EXPECT_EQ (e.clearButton.isEnabled(), clearAndSync);
        EXPECT_EQ (e.dawSyncButton.isEnabled(), clearAndSync);
    }

    void expectLiveInput (ZorvaQuellitAudioProcessorEditor& e)
    {
        EXPECT_EQ (e.statusLabel.getText(), "Mode: Live Input (Hardware / DAW)");
        // Live input uses the contrast colour at alpha 0xb3, whereas a failure note (further
        // below) uses it at full alpha.
        EXPECT_EQ (statusColour (e), getContrastColour().withAlpha ((juce::uint8) 0xb3).getARGB());
        expectEnabled (e, false, false);
    }
}

TEST (EditorControls, FrequencyLabelWritesKilohertzFromTheFloatQuotient)
{
    struct LabelCase { float lo, hi; const char* text; };
    const LabelCase cases[] = {
        { 20.0f, 20000.0f, "Scope: 20 - 20.0k Hz" },
        { 999.0f, 1000.0f, "Scope: 999 - 1.0k Hz" },
        { 999.9f, 2500.0f, "Scope: 999 - 2.5k Hz" },
        // 22.049999... and 1.9500000477... as float quotients.
        { 1950.0f, 22050.0f, "Scope: 2.0k - 22.0k Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ZorvaQuellitAudioProcessorEditor::formatFrequencyRange (c.lo, c.hi), c.text);
}

TEST (EditorControls, RangeSlidersReachBothViewsAndTheLabel)
{
    ControlsFixture f;
    auto& e = *f.editor;

    // Synchronous notification, so the label and both views are updated by the time the call
    // returns.
    e.frequencyRangeSlider.setMinAndMaxValues (1000.0, 2000.0, juce::sendNotificationSync);
    EXPECT_EQ (e.frequencyRangeLabel.getText(), "Scope: 1.0k - 2.0k Hz");
    // On the linear scale 1000 to 2000 Hz spans 600 pixels, so 1500 Hz lands at 300.
    EXPECT_NEAR (e.spectrum.frequencyToX (1000.0f, 600.0f), 0.0f, 0.5f);
    EXPECT_NEAR (e.spectrum.frequencyToX (1500.0f, 600.0f), 300.0f, 0.5f);

    WaterfallComponent expected;
    // 48000 Hz matches the rate of the fixture's editor, so bin mappings are comparable.
    expected.setSampleRate (48000.0);
    expected.setFrequencyRange (1000.0f, 2000.0f);
    for (int x : { 0, 100, 300, 599 })
        EXPECT_EQ (e.waterfall.binForColumn (x, 600.0f), expected.binForColumn (x, 600.0f));

    e.decibelRangeSlider.setMinAndMaxValues (-60.0, -20.0, juce::sendNotificationSync);
    // The -60 to -20 dB window over 100 pixels puts -40 dB half-way, at 50.
    EXPECT_NEAR (e.spectrum.decibelsToY (-40.0f, 100.0f), 50.0f, 0.5f);
    // The label is the frequency slider's only.
    EXPECT_EQ (e.frequencyRangeLabel.getText(), "Scope: 1.0k - 2.0k Hz");
}

TEST (EditorControls, LogScaleClickSwitchesBothViews)
{
    ControlsFixture f;
    auto& e = *f.editor;
    // sqrt(20 * 20000) is about 632.5 Hz, which lies at the centre of a logarithmic 20 to 20000 Hz
    // axis.
    const float geometricMiddle = std::sqrt (20.0f * 20000.0f);

    f.click (e.logScaleButton);
    EXPECT_TRUE (e.logScaleButton.getToggleState());
    EXPECT_NEAR (e.spectrum.frequencyToX (geometricMiddle, 600.0f), 300.0f, 1.0f);

    WaterfallComponent expected;
    expected.setSampleRate (48000.0);
    expected.setLogScale (true);
    for (int x : { 10, 300, 590 })
        EXPECT_EQ (e.waterfall.binForColumn (x, 600.0f), expected.binForColumn (x, 600.0f));

    f.click (e.logScaleButton);
    EXPECT_FALSE (e.logScaleButton.getToggleState());
    // Linearly, 632.5 Hz sits about (632.5 - 20) / 19980 * 600, or roughly 18 pixels, from the
    // left, far from 300.
    EXPECT_GT (std::abs (e.spectrum.frequencyToX (geometricMiddle, 600.0f) - 300.0f), 100.0f);
}

TEST (EditorControls, StatusStatesWithAFileAndDawSync)
{
    ControlsFixture f;
    auto& e = *f.editor;
    expectLiveInput (e);

    f.loadSong();
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    EXPECT_EQ (statusColour (e), 0xffc13cffu);
    expectEnabled (e, true, true);

    f.click (e.dawSyncButton);
    EXPECT_TRUE (f.processor.dawSyncEnabled.load());
    EXPECT_TRUE (e.dawSyncButton.getToggleState());
    EXPECT_EQ (e.dawSyncButton.getButtonText(), "DAW Sync: ON");
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav [DAW Synced]");
    EXPECT_EQ (statusColour (e), 0xff00ff66u);
    // While synced, Play and the position slider are off, but Clear and the sync button stay on.
    expectEnabled (e, false, true);

    // In the light theme the synced status takes the accent colour.
    e.toggleTheme();
    EXPECT_EQ (statusColour (e), 0xff8c20d6u);
    // Toggled back so that the checks below see dark-theme colours.
    e.toggleTheme();

    f.click (e.dawSyncButton);
    EXPECT_FALSE (f.processor.dawSyncEnabled.load());
    EXPECT_EQ (e.dawSyncButton.getButtonText(), "DAW Sync: OFF");
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    expectEnabled (e, true, true);
}

TEST (EditorControls, ClearFileWhileSyncedReturnsEverythingToIdle)
{
    ControlsFixture f;
    auto& e = *f.editor;
    f.loadSong();
    f.click (e.dawSyncButton);
    ASSERT_TRUE (f.processor.dawSyncEnabled.load());
    // Both are set by hand so that the checks below show Clear resets them.
    e.playButton.setButtonText ("Pause");
    e.positionSlider.setValue (0.4, juce::dontSendNotification);

    // A listener of our own shows that switching sync off sends no click.
    struct Clicks : juce::Button::Listener { int n = 0; void buttonClicked (juce::Button*) override { ++n; } } clicks;
    e.dawSyncButton.addListener (&clicks);

    f.click (e.clearButton);
    EXPECT_FALSE (f.processor.fileLoaded.load());
    EXPECT_FALSE (f.processor.dawSyncEnabled.load());
    EXPECT_FALSE (e.dawSyncButton.getToggleState());
    EXPECT_EQ (e.dawSyncButton.getButtonText(), "DAW Sync: OFF");
    EXPECT_EQ (e.positionSlider.getValue(), 0.0);
    EXPECT_EQ (e.playButton.getButtonText(), "Play");
    // Sync went off without any click notification.
    EXPECT_EQ (clicks.n, 0);
    expectLiveInput (e);

    e.dawSyncButton.removeListener (&clicks);
}

TEST (EditorControls, PlayStartsAndStopsOnlyALoadedUnsyncedFile)
{
    ControlsFixture f;
    auto& e = *f.editor;
    auto& transport = f.processor.transportSource;

    // No file: ignored by the handler as well as disabled.
    e.buttonClicked (&e.playButton);
    EXPECT_FALSE (transport.isPlaying());

    f.loadSong();
    f.click (e.playButton);
    EXPECT_TRUE (transport.isPlaying());

    // The button text only follows the transport on a timer tick after audio has been processed.
    f.processSilence (512);
    e.timerCallback();
    ASSERT_EQ (e.playButton.getButtonText(), "Pause");

    f.click (e.playButton);
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_EQ (e.playButton.getButtonText(), "Pause"); // until the next tick
    e.timerCallback();
    EXPECT_EQ (e.playButton.getButtonText(), "Play");

    // With sync on, the handler ignores Play even for a loaded file.
    f.processor.setDawSyncEnabled (true);
    e.buttonClicked (&e.playButton);
    EXPECT_FALSE (transport.isPlaying());
}

TEST (EditorControls, PositionSliderSeeksOnlyUnderTheMouse)
{
    ControlsFixture f;
    auto& e = *f.editor;
    f.loadSong();
    e.updateStatus();

    // A value change without a mouse button on the slider (wheel, keys) does not seek.
    e.positionSlider.setValue (0.5, juce::sendNotificationSync);
    f.processSilence (512); // applies any pending seek
    EXPECT_EQ (f.processor.transportSource.getCurrentPosition(), 0.0);
}

TEST (EditorControls, TheDialogsResultLoadsOnlyAnExistingFile)
{
    ControlsFixture f;
    auto& e = *f.editor;
    f.loadSong();

    // Cancelled, a folder, a path that does not exist: nothing changes.
    for (const auto& notAFile : { juce::File(), f.folder.root, f.folder["missing.wav"] })
    {
        e.loadChosenFile (notAFile);
        EXPECT_TRUE (f.processor.fileLoaded.load());
        EXPECT_EQ (f.processor.currentFileName, "song.wav");
        EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    }

    // A file no format opens unloads the one before.
    f.click (e.dawSyncButton);
    e.loadChosenFile (f.folder.touch ("broken.wav"));
    EXPECT_FALSE (f.processor.fileLoaded.load());
    EXPECT_FALSE (f.processor.dawSyncEnabled.load());
    EXPECT_FALSE (e.dawSyncButton.getToggleState());
    EXPECT_EQ (e.statusLabel.getText(), "Cannot open: broken.wav");
    expectEnabled (e, false, false);
}

TEST (EditorControls, AFileThatCannotBeOpenedIsNamedInTheStatusUntilTheLoadedFileChanges)
{
    ControlsFixture f;
    auto& e = *f.editor;
    // A zero-length file and one deleted after measuring both keep their rows but cannot be
    // opened.
    const auto empty = f.folder.touch ("empty.wav", {});
    const auto vanished = f.folder.writeConstant ("vanished.wav", 0.2f);
    e.filesDropped ({ f.song.getFullPathName(), empty.getFullPathName(), vanished.getFullPathName() }, 0, 0);
    ASSERT_TRUE (playlistfixtures::waitUntilMeasured (f.processor));
    ASSERT_TRUE (vanished.deleteFile());

    // Chosen in the playlist (a double click or Return) and in the dialog.
    const std::pair<const char*, std::function<void()>> choices[] = {
        { "empty row", [&] { f.processor.selectItem (1, true); } },
        { "vanished row", [&] { f.processor.selectItem (2, true); } },
        { "dialog", [&] { e.loadChosenFile (f.folder.touch ("notes.wav")); } },
    };
    const char* const names[] = { "empty.wav", "vanished.wav", "notes.wav" };

    for (size_t i = 0; i < std::size (choices); ++i)
    {
        SCOPED_TRACE (choices[i].first);
        // Each round starts from song.wav loaded through row 0, so the status shows a loaded file
        // before the failing choice.
        f.processor.selectItem (0, false);
        drainMessages();
        ASSERT_EQ (e.statusLabel.getText(), "File: song.wav");

        choices[i].second();
        drainMessages();
        EXPECT_FALSE (f.processor.fileLoaded.load());
        EXPECT_FALSE (f.processor.transportSource.isPlaying());
        EXPECT_EQ (e.statusLabel.getText(), juce::String ("Cannot open: ") + names[i]);
        // A failure note uses the contrast colour at full alpha.
        EXPECT_EQ (statusColour (e), getContrastColour().getARGB());
        expectEnabled (e, false, false);

        // It stays while the loaded file does not change.
        e.toggleTheme();
        e.toggleTheme();
        e.loadChosenFile ({});
        EXPECT_EQ (e.statusLabel.getText(), juce::String ("Cannot open: ") + names[i]);
    }

    // A file that opens replaces the note, and so does clearing.
    e.loadChosenFile (f.song);
    EXPECT_EQ (e.statusLabel.getText(), "File: song.wav");
    // A failing load followed by clearing and updateStatus ends at the live-input status, not at a
    // note.
    e.loadChosenFile (empty);
    f.processor.clearLoadedFile();
    e.updateStatus();
    expectLiveInput (e);
}

TEST (EditorControls, AChosenFileStaysOutOfThePlaylist)
{
    ControlsFixture f;
    auto& e = *f.editor;
    const auto other = f.folder.writeConstant ("other.wav", 0.3f);

    e.filesDropped ({ f.song.getFullPathName(), other.getFullPathName() }, 0, 0);
    drainMessages();
    ASSERT_EQ (f.processor.currentItemIndex, 0);

    f.processSilence (1024);
    e.timerCallback();
    // Recorded after one tick so that the load below can be shown to leave the scope as it was.
    const int scopeWriteIndex = e.oscilloscope.getWriteIndex();

    // Loading the second playlist file through the dialog: no selection, no notification.
    e.loadChosenFile (other);
    drainMessages();
    EXPECT_EQ (f.processor.currentFileName, "other.wav");
    EXPECT_EQ (e.statusLabel.getText(), "File: other.wav");
    // The current item remains row 0 although other.wav is row 1 of the playlist.
    EXPECT_EQ (f.processor.currentItemIndex, 0);
    // The playlist still holds two items; the chosen file was not added again.
    EXPECT_EQ (playlistfixtures::copyPlaylist (f.processor).size(), 2u);
    EXPECT_EQ (e.oscilloscope.getWriteIndex(), scopeWriteIndex);

    playlistfixtures::waitUntilMeasured (f.processor);
}

TEST (EditorControls, ASelectionClearsTheViewsAndUpdatesTheStatus)
{
    ControlsFixture f;
    auto& e = *f.editor;
    const auto other = f.folder.writeConstant ("other.wav", 0.3f);
    e.filesDropped ({ f.song.getFullPathName(), other.getFullPathName() }, 0, 0);
    drainMessages();

    // The first file plays (a constant level) into all three views.
    f.processor.transportSource.start();
    f.processSilence (2048);
    e.timerCallback();
    ASSERT_GT (e.spectrum.getLeftDecibels()[0], -100.0f);
    // The scope's write index equals the 2048 frames processed so far.
    ASSERT_EQ (e.oscilloscope.getWriteIndex(), 2048);
    ASSERT_FALSE (editortest::samePixels (e.waterfall.getHistoryImage(), WaterfallComponent().getHistoryImage()));

    f.processor.selectItem (1, false);
    drainMessages();
    EXPECT_EQ (e.playlistPanel.listBox.getSelectedRow(), 1);
    EXPECT_EQ (e.statusLabel.getText(), "File: other.wav");
    EXPECT_EQ (e.oscilloscope.getWriteIndex(), 0);
    // -180 dB is the bottom of the decibel range, the value of a cleared spectrum.
    EXPECT_EQ (e.spectrum.getLeftDecibels()[0], -180.0f);
    // A cleared waterfall matches the history image of a freshly built one.
    EXPECT_TRUE (editortest::samePixels (e.waterfall.getHistoryImage(), WaterfallComponent().getHistoryImage()));

    // Selecting the current item again (a double click) clears the views again.
    f.processSilence (1024);
    e.timerCallback();
    ASSERT_EQ (e.oscilloscope.getWriteIndex(), 1024);
    f.processor.selectItem (1, true);
    drainMessages();
    EXPECT_EQ (e.playlistPanel.listBox.getSelectedRow(), 1);
    // Reselecting the same item resets the scope's write index to 0 again.
    EXPECT_EQ (e.oscilloscope.getWriteIndex(), 0);

    playlistfixtures::waitUntilMeasured (f.processor);
}

TEST (EditorControls, OtherButtonsAndSlidersAreIgnored)
{
    ControlsFixture f;
    auto& e = *f.editor;
    // Components the editor does not own; its handlers must match by pointer and ignore these.
    juce::TextButton stranger;
    juce::Slider strangeSlider;
    strangeSlider.setValue (5.0);

    e.buttonClicked (&stranger);
    e.sliderValueChanged (&strangeSlider);
    EXPECT_FALSE (e.importPanelHidden);
    EXPECT_FALSE (e.fileChooser);
    EXPECT_EQ (e.frequencyRangeLabel.getText(), "Scope: 20 - 20.0k Hz");
}

namespace
{
    // The first sample of the next 512-frame block the processor renders.
    float nextOutputSample (ZorvaQuellitAudioProcessor& processor)
    {
        // Both channels start cleared, so any nonzero sample comes from the transport.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return block.getSample (0, 0);
    }

    juce::Button& panelPlayButton (ZorvaQuellitAudioProcessorEditor& e)
    {
        // Finds the panel's play button by its glyph text; the throw makes a missing button fail
        // the test instead of returning nothing.
        for (auto* child : e.playlistPanel.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == editortest::glyph (0x25b6))
                return *b;

        throw std::runtime_error ("no play button in the playlist panel");
    }
}

TEST (EditorControls, PlayAfterTheFileEndedPlaysItFromTheBeginning)
{
    ControlsFixture f;
    auto& e = *f.editor;
    auto& transport = f.processor.transportSource;
    f.loadSong();
    e.updateStatus();

    const std::pair<const char*, std::function<void()>> starts[] = {
        { "Play button", [&] { f.click (e.playButton); } },
        { "Return on the Play button", [&] { static_cast<juce::Component&> (e.playButton).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); drainMessages(); } },
        { "the playlist's play button", [&] { f.click (panelPlayButton (e)); } },
        { "space in the playlist", [&] { e.playlistPanel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), &e.playlistPanel.listBox); } },
    };

    for (const auto& [name, start] : starts)
    {
        SCOPED_TRACE (name);

        // Played through to the end, where the transport stops by itself.
        transport.setPosition (0.9);
        transport.start();
        for (int i = 0; i < 20 && transport.isPlaying(); ++i)
            nextOutputSample (f.processor);
        ASSERT_FALSE (transport.isPlaying());
        ASSERT_GE (transport.getCurrentPosition(), transport.getLengthInSeconds());
        // Once stopped at the end, the output is silent.
        EXPECT_EQ (nextOutputSample (f.processor), 0.0f);

        start();
        EXPECT_TRUE (transport.isPlaying());
        EXPECT_FLOAT_EQ (nextOutputSample (f.processor), 0.1f);
        // One block from the beginning is 512 / 48000, about 0.01067 s, which proves playback
        // restarted at 0.
        EXPECT_NEAR (transport.getCurrentPosition(), 512.0 / 48000.0, 1.0e-9);
        e.timerCallback();
        // The slider shows position over length: 0.01067 / 1 s is within 0.0015 of 0.011.
        EXPECT_NEAR (e.positionSlider.getValue(), 0.011, 0.0015);

        // Stopped so that the next way of starting begins from the same state.
        transport.stop();
    }

    // Paused in the middle, Play goes on from there.
    transport.setPosition (0.5);
    nextOutputSample (f.processor);
    f.click (e.playButton);
    nextOutputSample (f.processor);
    // One block past 0.5 s, so Play resumed where it was paused.
    EXPECT_NEAR (transport.getCurrentPosition(), 0.5 + 512.0 / 48000.0, 1.0e-9);
}
