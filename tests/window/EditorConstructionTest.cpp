/*
 * Checks the editor as it stands right after construction: its size, each widget's text, range and
 * enabled state, the dark-theme colours, which listeners fire once the queue is drained, the
 * sample rate and ranges the spectrum and waterfall views receive, and how it picks up a file the
 * processor already loaded. Most tests build an EditorFixture and read the editor's members
 * directly. The others build a processor and an editor by hand and end the editor's scope before
 * checking the processor again. The theme lives in the global lightTheme, which outlives any
 * single editor.
 */
#include "EditorTestSupport.h"

using editortest::drainMessages;
using editortest::EditorFixture;
using editortest::glyph;

namespace
{
    // Packs a colour into one ARGB integer so that table entries compare as plain numbers and a
    // mismatch prints as one value.
    juce::uint32 argb (const juce::Component& c, int colourId)  { return c.findColour (colourId).getARGB(); }

    // Records every slider change by pointer, so a test can tell which slider notified, and only
    // counts button clicks and combo box changes.
    struct ListenerCounts : juce::Slider::Listener, juce::Button::Listener, juce::ComboBox::Listener
    {
        void sliderValueChanged (juce::Slider* s) override       { sliders.push_back (s); }
        void buttonClicked (juce::Button*) override              { ++buttons; }
        void comboBoxChanged (juce::ComboBox*) override          { ++comboBoxes; }

        // Kept in order of arrival; a slider that notifies twice appears twice.
        std::vector<juce::Slider*> sliders;
        int buttons = 0, comboBoxes = 0;
    };

    // A view set up by hand with the given settings, to compare mappings with.
    struct ReferenceWaterfall : WaterfallComponent
    {
        // Applies the rate and then the range, so that any difference in binForColumn between this
        // view and the editor's waterfall comes from those two settings alone.
        ReferenceWaterfall (double rate, float minHz, float maxHz)
        {
            setSampleRate (rate);
            setFrequencyRange (minHz, maxHz);
        }
    };

    // Samples five columns of a 620-pixel width, including the first (0) and the last (619),
    // instead of every column; the streamed text names the column that differs.
    void expectSameColumns (const WaterfallComponent& actual, const WaterfallComponent& expected)
    {
        for (int x : { 0, 50, 199, 400, 619 })
            EXPECT_EQ (actual.binForColumn (x, 620.0f), expected.binForColumn (x, 620.0f)) << "column " << x;
    }
}

TEST (EditorConstruction, WidgetsStartWithTheirTextsValuesAndEveryChildVisible)
{
    EditorFixture f;
    auto& e = *f.editor;

    EXPECT_EQ (e.getWidth(), 950);
    EXPECT_EQ (e.getHeight(), 800);
    // Covers only direct children; printing the dynamic type identifies a child that has no name.
    for (auto* c : e.getChildren())
        EXPECT_TRUE (c->isVisible()) << c->getName() << " " << typeid (*c).name();

    EXPECT_EQ (e.titleLabel.getText(), "Zorva Quellit v0.0.1");
    EXPECT_FLOAT_EQ (e.titleLabel.getFont().getHeight(), 20.0f);
    EXPECT_TRUE (e.titleLabel.getFont().isBold());
    EXPECT_EQ (e.titleLabel.getJustificationType(), juce::Justification (juce::Justification::left));

    // The two title-bar buttons show single glyphs and share titleBarLookAndFeel, which neither
    // the editor itself nor an ordinary button such as Log Scale uses.
    EXPECT_EQ (e.fullScreenButton.getButtonText(), glyph (0x26f6));
    EXPECT_EQ (e.themeButton.getButtonText(), glyph (0x2600));
    EXPECT_EQ (&e.fullScreenButton.getLookAndFeel(), &e.titleBarLookAndFeel);
    EXPECT_EQ (&e.themeButton.getLookAndFeel(), &e.titleBarLookAndFeel);
    EXPECT_NE (&e.getLookAndFeel(), &e.titleBarLookAndFeel);
    EXPECT_NE (&e.logScaleButton.getLookAndFeel(), &e.titleBarLookAndFeel);

    EXPECT_EQ (e.logScaleButton.getButtonText(), "Log Scale");
    EXPECT_TRUE (e.logScaleButton.getClickingTogglesState());
    EXPECT_FALSE (e.logScaleButton.getToggleState());

    EXPECT_EQ (e.viewModeSelector.getNumItems(), 4);
    const char* items[] = { "Show All Panes", "Only Wavecycles (Scope)", "Only FFT (Spectrum)", "Only Waterfall (Sonogram)" };
    for (int i = 0; i < 4; ++i)
    {
        // Item ids are the index plus one, since a ComboBox reserves id 0 for having nothing
        // selected.
        EXPECT_EQ (e.viewModeSelector.getItemId (i), i + 1);
        EXPECT_EQ (e.viewModeSelector.getItemText (i), items[i]);
    }
    EXPECT_EQ (e.viewModeSelector.getSelectedId(), 1);
    EXPECT_EQ (e.viewModeSelector.getText(), "Show All Panes");
    // Selected id 1 pairs with viewMode 0, so the editor's mode is one less than the combo id.
    EXPECT_EQ (e.viewMode, 0);

    // The range spans 20 to 22050 Hz, but the upper thumb starts at 20000, which is why the label
    // reads 20 - 20.0k and not 22.1k.
    EXPECT_EQ (e.frequencyRangeSlider.getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (e.frequencyRangeSlider.getMinimum(), 20.0);
    EXPECT_EQ (e.frequencyRangeSlider.getMaximum(), 22050.0);
    EXPECT_EQ (e.frequencyRangeSlider.getInterval(), 1.0);
    EXPECT_EQ (e.frequencyRangeSlider.getMinValue(), 20.0);
    EXPECT_EQ (e.frequencyRangeSlider.getMaxValue(), 20000.0);
    EXPECT_EQ (e.frequencyRangeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (e.frequencyRangeLabel.getText(), "Scope: 20 - 20.0k Hz");
    EXPECT_FLOAT_EQ (e.frequencyRangeLabel.getFont().getHeight(), 11.0f);
    EXPECT_EQ (e.frequencyRangeLabel.getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    EXPECT_EQ (e.decibelRangeSlider.getSliderStyle(), juce::Slider::TwoValueVertical);
    EXPECT_EQ (e.decibelRangeSlider.getMinimum(), -180.0);
    EXPECT_EQ (e.decibelRangeSlider.getMaximum(), 0.0);
    // The slider reaches down to -180 dB, while the shown window starts at -100 to 0.
    EXPECT_EQ (e.decibelRangeSlider.getMinValue(), -100.0);
    EXPECT_EQ (e.decibelRangeSlider.getMaxValue(), 0.0);
    EXPECT_EQ (e.decibelRangeSlider.getTextBoxPosition(), juce::Slider::NoTextBox);

    // The panel starts shown, so the toggle offers to hide it.
    EXPECT_EQ (e.importPanelToggleButton.getButtonText(), glyph (0x25b2) + " Hide Import Panel");
    EXPECT_FALSE (e.importPanelHidden);
    EXPECT_EQ (e.importGroup.getText(), "Audio File Source / Offline Import");
    EXPECT_EQ (e.importButton.getButtonText(), "Import File...");
    EXPECT_EQ (e.clearButton.getButtonText(), "Clear File");
    EXPECT_EQ (e.dawSyncButton.getButtonText(), "DAW Sync: OFF");
    EXPECT_TRUE (e.dawSyncButton.getClickingTogglesState());
    EXPECT_FALSE (e.dawSyncButton.getToggleState());
    EXPECT_EQ (e.playButton.getButtonText(), "Play");

    EXPECT_EQ (e.positionSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (e.positionSlider.getMinimum(), 0.0);
    EXPECT_EQ (e.positionSlider.getMaximum(), 1.0);
    EXPECT_EQ (e.positionSlider.getInterval(), 0.001);
    EXPECT_EQ (e.positionSlider.getValue(), 0.0);

    EXPECT_EQ (e.statusLabel.getText(), "Mode: Live Input (Hardware / DAW)");
    EXPECT_FLOAT_EQ (e.statusLabel.getFont().getHeight(), 12.0f);
    EXPECT_TRUE (e.statusLabel.getFont().isItalic());

    // No file: the transport controls are off.
    EXPECT_FALSE (e.playButton.isEnabled());
    EXPECT_FALSE (e.positionSlider.isEnabled());
    EXPECT_FALSE (e.clearButton.isEnabled());
    EXPECT_FALSE (e.dawSyncButton.isEnabled());
    // Import stays enabled as the one way to get a file in.
    EXPECT_TRUE (e.importButton.isEnabled());

    EXPECT_TRUE (e.isTimerRunning());
    // A 16 ms interval is roughly 60 ticks per second.
    EXPECT_EQ (e.getTimerInterval(), 16);
    EXPECT_FALSE (e.fileChooser);
}

TEST (EditorConstruction, ColoursInTheDarkTheme)
{
    EditorFixture f;
    auto& e = *f.editor;

    // Each case names the widget, the colour id and the expected ARGB; the name is printed when a
    // value differs.
    struct ColourCase { const char* what; const juce::Component* c; int id; juce::uint32 expected; };
    const ColourCase cases[] = {
        { "title",            &e.titleLabel,              juce::Label::textColourId,              0xffc13cff },
        { "full screen",      &e.fullScreenButton,        juce::TextButton::textColourOffId,      0xffffffff },
        { "theme",            &e.themeButton,             juce::TextButton::textColourOffId,      0xffffffff },
        { "log on",           &e.logScaleButton,          juce::TextButton::buttonOnColourId,     0xffc13cff },
        { "log text on",      &e.logScaleButton,          juce::TextButton::textColourOnId,       0xff000000 },
        { "log text off",     &e.logScaleButton,          juce::TextButton::textColourOffId,      0xffffffff },
        { "freq thumb",       &e.frequencyRangeSlider,    juce::Slider::thumbColourId,            0xffff9100 },
        { "freq track",       &e.frequencyRangeSlider,    juce::Slider::trackColourId,            0x66555555 },
        { "freq label",       &e.frequencyRangeLabel,     juce::Label::textColourId,              0xb2ffffff },
        { "dB thumb",         &e.decibelRangeSlider,      juce::Slider::thumbColourId,            0xffc13cff },
        { "dB track",         &e.decibelRangeSlider,      juce::Slider::trackColourId,            0x66555555 },
        { "toggle body",      &e.importPanelToggleButton, juce::TextButton::buttonColourId,       0x4c555555 },
        { "group outline",    &e.importGroup,             juce::GroupComponent::outlineColourId,  0x26ffffff },
        { "group text",       &e.importGroup,             juce::GroupComponent::textColourId,     0xb3ffffff },
        { "import body",      &e.importButton,            juce::TextButton::buttonColourId,       0x4c555555 },
        { "clear body",       &e.clearButton,             juce::TextButton::buttonColourId,       0x4cff4444 },
        { "sync on",          &e.dawSyncButton,           juce::TextButton::buttonOnColourId,     0xff00ff66 },
        { "sync text on",     &e.dawSyncButton,           juce::TextButton::textColourOnId,       0xff000000 },
        { "sync text off",    &e.dawSyncButton,           juce::TextButton::textColourOffId,      0xffffffff },
        { "play body",        &e.playButton,              juce::TextButton::buttonColourId,       0x33c13cff },
        { "play text",        &e.playButton,              juce::TextButton::textColourOffId,      0xffd07aff },
        { "position thumb",   &e.positionSlider,          juce::Slider::thumbColourId,            0xffc13cff },
        // The one colour the theme sets differently from construction.
        { "position track",   &e.positionSlider,          juce::Slider::trackColourId,            0x4cffffff },
        { "status",           &e.statusLabel,             juce::Label::textColourId,              0xb3ffffff },
    };

    for (const auto& c : cases)
        EXPECT_EQ (argb (*c.c, c.id), c.expected) << c.what;
}

TEST (EditorConstruction, OnlyTheLevelSliderNotifiesAfterwardsAndOnlyOnce)
{
    EditorFixture f;
    auto& e = *f.editor;
    ListenerCounts counts;
    // Every slider, button and the combo box get the same recorder, so one stray notification from
    // any control shows up in the counts.
    const std::initializer_list<juce::Slider*> sliders { &e.frequencyRangeSlider, &e.decibelRangeSlider, &e.positionSlider };
    const std::initializer_list<juce::Button*> buttons { &e.logScaleButton, &e.dawSyncButton, &e.importButton, &e.clearButton,
                                                         &e.playButton, &e.importPanelToggleButton, &e.fullScreenButton,
                                                         &e.themeButton };

    for (auto* s : sliders)
        s->addListener (&counts);
    for (auto* b : buttons)
        b->addListener (&counts);
    e.viewModeSelector.addListener (&counts);

    // Draining the queue and then running the loop for 50 ms lets both messages already posted and
    // any posted a little later arrive before counting.
    drainMessages();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Asserted rather than expected, so that reading element 0 below only happens when exactly one
    // entry exists.
    ASSERT_EQ (counts.sliders.size(), 1u);
    EXPECT_EQ (counts.sliders[0], &e.decibelRangeSlider);
    EXPECT_EQ (counts.buttons, 0);
    EXPECT_EQ (counts.comboBoxes, 0);
    // The notification the decibel slider sends does not move its lower value from -100.
    EXPECT_EQ (e.decibelRangeSlider.getMinValue(), -100.0);

    // counts is destroyed before the fixture, so the widgets must not keep pointing at it after
    // this test.
    for (auto* s : sliders)
        s->removeListener (&counts);
    for (auto* b : buttons)
        b->removeListener (&counts);
    e.viewModeSelector.removeListener (&counts);
}

TEST (EditorConstruction, ViewsGetTheProcessorRateOr44100AndTheStartRanges)
{
    // A rate of 0 makes the test expect the 44100 fallback.
    for (double rate : { 48000.0, 96000.0, 0.0 })
    {
        SCOPED_TRACE (rate);
        EditorFixture f ({}, rate);
        auto& e = *f.editor;
        const double expected = rate > 0.0 ? rate : 44100.0;

        // Bin 1 lies at rate / 2048, e.g. 48000 / 2048 = 23.4375 Hz.
        EXPECT_FLOAT_EQ (e.spectrum.binToFrequency (1), (float) (expected / 2048.0));
        expectSameColumns (e.waterfall, ReferenceWaterfall (expected, 20.0f, 20000.0f));

        // -100 .. 0 dB: -50 dB is half-way up.
        EXPECT_NEAR (e.spectrum.decibelsToY (-50.0f, 200.0f), 100.0f, 0.5f);
        // With the start range of 20 to 20000 Hz, its two ends land on the two edges of a
        // 600-pixel width.
        EXPECT_NEAR (e.spectrum.frequencyToX (20.0f, 600.0f), 0.0f, 0.5f);
        EXPECT_NEAR (e.spectrum.frequencyToX (20000.0f, 600.0f), 600.0f, 0.5f);
    }
}

TEST (EditorConstruction, CatchesUpWithAFileTheCommandLineAlreadyLoaded)
{
    playlistfixtures::TempFolder folder;
    const auto song = folder.writeConstant ("first song.wav", 0.25f);
    folder.writeConstant ("second.wav", 0.5f);

    // The processor gets the folder as its one command-line path and loads the first file before
    // any editor exists.
    ZorvaQuellitAudioProcessor processor (juce::StringArray { folder.root.getFullPathName() });
    ASSERT_EQ (processor.currentItemIndex, 0);
    ASSERT_TRUE (processor.fileLoaded.load());
    // Remembered so that the checks after draining can show the editor's row selection did not
    // reload the file.
    const auto* sourceBefore = processor.readerSource.get();
    const auto loadedName = processor.currentFileName;

    {
        // The editor lives only in this scope, so everything after it runs with no editor alive.
        viewtest::ThemeGuard theme;
        ZorvaQuellitAudioProcessorEditor editor (processor);

        EXPECT_EQ (editor.statusLabel.getText(), "File: " + loadedName);
        // A loaded file shows its status in the dark theme's accent colour, the same value as the
        // title.
        EXPECT_EQ (editor.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xffc13cffu);
        EXPECT_TRUE (editor.playButton.isEnabled());
        EXPECT_TRUE (editor.clearButton.isEnabled());
        EXPECT_TRUE (editor.dawSyncButton.isEnabled());
        // Both files of the folder became rows, and the current item's row is selected.
        EXPECT_EQ (editor.playlistPanel.getNumRows(), 2);
        EXPECT_EQ (editor.playlistPanel.listBox.getSelectedRow(), 0);

        drainMessages();
        // Selecting the current row reloaded nothing.
        EXPECT_EQ (processor.readerSource.get(), sourceBefore);
        EXPECT_EQ (processor.currentItemIndex, 0);
    }

    // Called after the editor is gone, so what it waits for runs with no editor attached.
    playlistfixtures::waitUntilMeasured (processor);
    // song is kept only to hold the path; ignoreUnused silences the unused-variable warning.
    juce::ignoreUnused (song);
}

TEST (EditorConstruction, NoRowSelectedWithoutACurrentItem)
{
    EditorFixture f;
    // Without command-line files there is no current item and therefore no selected row.
    EXPECT_EQ (f.processor.currentItemIndex, -1);
    EXPECT_EQ (f.editor->playlistPanel.listBox.getSelectedRow(), -1);
    EXPECT_TRUE (f.editor->playlistPanel.isVisible());
    EXPECT_EQ (f.editor->playlistPanel.getParentComponent(), f.editor.get());
}

TEST (EditorConstruction, DestructionLeavesNoCallbackThatReachesTheEditor)
{
    playlistfixtures::TempFolder folder;
    const auto song = folder.writeConstant ("song.wav", 0.25f);
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});

    {
        viewtest::ThemeGuard theme;
        ZorvaQuellitAudioProcessorEditor editor (processor);
        // The editor registers both processor callbacks when it is built.
        EXPECT_TRUE (processor.onPlaylistChanged != nullptr);
        EXPECT_TRUE (processor.onCurrentItemChanged != nullptr);

        // Both notifications are queued while the editor still exists...
        processor.importFiles ({ song.getFullPathName() });
    }

    EXPECT_TRUE (processor.onPlaylistChanged == nullptr);
    EXPECT_TRUE (processor.onCurrentItemChanged == nullptr);

    // ... and run after it is gone, as well as the analyser's; under the
    // address sanitizer any use of the dead editor would fail here.
    playlistfixtures::waitUntilMeasured (processor);
    drainMessages();
    // The import still took effect, with the imported file as item 0.
    EXPECT_EQ (processor.currentItemIndex, 0);
}

TEST (EditorConstruction, ANewEditorInTheSameProcessKeepsTheLightThemeButShowsTheSun)
{
    // Declared before the processor and both editors, so it is destroyed after all of them.
    viewtest::ThemeGuard theme;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});

    {
        ZorvaQuellitAudioProcessorEditor first (processor);
        // Toggling in the first editor sets the global, which the second editor then starts from.
        first.toggleTheme();
        EXPECT_TRUE (lightTheme);
    }

    ZorvaQuellitAudioProcessorEditor second (processor);
    EXPECT_TRUE (lightTheme);
    // The theme button shows the same glyph as the dark default, here and again after toggling
    // back below.
    EXPECT_EQ (second.themeButton.getButtonText(), glyph (0x2600));
    // The light theme's title colour differs from the dark theme's 0xffc13cff.
    EXPECT_EQ (second.titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8c20d6u);

    second.toggleTheme();
    EXPECT_FALSE (lightTheme);
    EXPECT_EQ (second.themeButton.getButtonText(), glyph (0x2600));
}
