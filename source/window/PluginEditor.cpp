/*
 * Builds the analyser window: a header with the logo, title and glyph buttons, the playlist
 * column, the import and transport panel, the range and view-mode controls, and the oscilloscope,
 * spectrum and sonogram views. A 16 ms timer drains the processor's analysis FIFO into the
 * oscilloscope and spectrum, passes each finished spectrum on to the sonogram, and moves the
 * position slider with the transport. Listener callbacks turn clicks and drags into calls on the
 * processor and the views. After each such change, updateStatus brings the buttons and status line
 * back in line with the processor's loaded-file and sync flags. Theme colours are applied through
 * applyTheme, which runs again on every theme toggle.
 */
#include "PluginEditor.h"

#include "Fonts.h"
#include "ApplicationLookAndFeel.h"

#include "views/Theme.h"

#include <algorithm>
#include <vector>

namespace
{
    const juce::String titleText { "Zorva Quellit v0.0.1" };
    const juce::String liveInputText { "Mode: Live Input (Hardware / DAW)" };

    // Makes a one-character string from a code point; the header and import-panel buttons use it
    // for their glyphs.
    juce::String glyph (juce::juce_wchar character)
    {
        return juce::String::charToString (character);
    }

    juce::Colour parse (const char* text)
    {
        return juce::Colour::fromString (text);
    }

    // Alpha is a byte out of 255, so 0x80 gives 128 (about half opacity) and 0x26 gives 38.
    juce::Colour withAlphaByte (juce::Colour colour, int alpha)
    {
        return colour.withAlpha ((juce::uint8) alpha);
    }

    // The fixed colours of the window, as text like the rest of the program's.
    juce::Colour purple()      { return parse ("#ffc13cff"); }
    juce::Colour syncGreen()   { return parse ("#ff00ff66"); }
    juce::Colour orange()      { return parse ("#ffff9100"); }
    juce::Colour cyan()        { return parse ("#ff00e5ff"); }
    juce::Colour darkBody()    { return parse ("#ff121214"); }

    // Faint enough to rank below the main texts, strong enough to read (4.5 : 1)
    // on the background of either theme.
    constexpr int secondaryTextAlpha = 0xb3;

    juce::Colour greyTrack()   { return withAlphaByte (juce::Colours::darkgrey, 0x66); }
    juce::Colour greyButton()  { return withAlphaByte (juce::Colours::darkgrey, 0x4c); }

    juce::String hideImportPanelText()  { return glyph (0x25b2) + " Hide Import Panel"; }
    juce::String showImportPanelText()  { return glyph (0x25bc) + " Show Import Panel"; }

    // The window's sliders have no text box; the editor listens to each.
    void setUpSlider (juce::Slider& slider, juce::Slider::Listener* listener, juce::Colour thumb, juce::Colour track)
    {
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.addListener (listener);
        slider.setColour (juce::Slider::thumbColourId, thumb);
        slider.setColour (juce::Slider::trackColourId, track);
    }

    // "20", "999", "1.0k", "22.0k": kilohertz from 1000 on, the quotient in float.
    juce::String formatFrequency (float frequency)
    {
        // Values of 1000 and above become kilohertz with one decimal: 20000 gives 20.0, printed
        // "20.0k". Below that the int cast truncates, so 999.9 prints as "999".
        if (frequency >= 1000.0f)
            return juce::String ((double) (frequency / 1000.0f), 1) + "k";

        return juce::String ((int) frequency);
    }

    // The match is exact and case-sensitive, so callers must pass the extension lower-cased, as
    // isInterestedInFileDrag does.
    bool isAcceptedDragExtension (const juce::String& extension)
    {
        return extension == ".wav" || extension == ".mp3" || extension == ".aif"
            || extension == ".aiff" || extension == ".flac";
    }
}

//==============================================================================
ZorvaQuellitAudioProcessorEditor::ZorvaQuellitAudioProcessorEditor (ZorvaQuellitAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit),
      audioProcessor (processorToEdit),
      playlistPanel (processorToEdit)
{
    ApplicationLookAndFeel::install();
    // Made before any native window exists, so parentHierarchyChanged already has an image to set
    // as the window icon.
    logoImage = createLogoImage();

    // paint covers every pixel with the palette's opaque background or a view,
    // so the window need not paint its own background underneath.
    setOpaque (true);

    // Lays the still unconfigured children out once.
    setSize (950, 800);
    setResizable (true, true);
    // Outside full screen the window stays between 650 x 500 and 1600 x 1200. Going full screen
    // lifts these limits, tracked by sizeLimitsLifted.
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    setUpWidgets();
    updateStatus();

    // The processor may not be prepared yet and report 0. Written as !(x > 0), the test also sends
    // a NaN rate to the 44100 fallback. The timer later replaces the rate once a positive one
    // appears.
    auto sampleRate = audioProcessor.getSampleRate();
    if (! (sampleRate > 0.0))
        sampleRate = 44100.0;

    spectrum.setSampleRate (sampleRate);
    waterfall.setSampleRate (sampleRate);
    // These starting ranges equal the sliders' initial values in setUpWidgets (-100 to 0 dB, 20 to
    // 20000 Hz). Change both together, or the views and sliders disagree until the first drag.
    spectrum.setDecibelRange (-100.0f, 0.0f);
    waterfall.setDecibelRange (-100.0f, 0.0f);
    spectrum.setFrequencyRange (20.0f, 20000.0f);
    waterfall.setFrequencyRange (20.0f, 20000.0f);

    addAndMakeVisible (playlistPanel);
    // Both lambdas capture this, so the destructor must clear them before the editor goes away.
    audioProcessor.onPlaylistChanged = [this] { playlistPanel.refresh(); };
    audioProcessor.onCurrentItemChanged = [this] { handleCurrentItemChanged(); };

    // The processor may have imported its command-line paths before any
    // callback was there to tell us.
    playlistPanel.refresh();
    // -1 means no current item; otherwise the list shows the item the processor already chose.
    if (audioProcessor.currentItemIndex != -1)
        playlistPanel.listBox.selectRow (audioProcessor.currentItemIndex);

    // Runs only after all children exist, since it recolours them and refreshes the playlist.
    applyTheme();
    // A 16 ms period gives roughly 60 ticks a second for the views and the transport display.
    startTimer (16);
}

ZorvaQuellitAudioProcessorEditor::~ZorvaQuellitAudioProcessorEditor()
{
    // The processor outlives us and may still run notifications it posted
    // earlier; they call only what is installed when they run.
    audioProcessor.onPlaylistChanged = nullptr;
    audioProcessor.onCurrentItemChanged = nullptr;

    // titleBarLookAndFeel is declared after these buttons, so it is destroyed before them. They
    // must drop their pointer to it first, or they would hold a dangling look-and-feel during
    // their own destruction.
    fullScreenButton.setLookAndFeel (nullptr);
    themeButton.setLookAndFeel (nullptr);
    stopTimer();
}

// Configures every child once with the dark-theme colours. applyTheme then overrides the colours
// that depend on the theme.
void ZorvaQuellitAudioProcessorEditor::setUpWidgets()
{
    titleLabel.setText (titleText, juce::dontSendNotification);
    titleLabel.setFont (FontOptions (20.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, purple());
    titleLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (titleLabel);

    // Both header buttons draw through titleBarLookAndFeel; the destructor detaches them again.
    fullScreenButton.setLookAndFeel (&titleBarLookAndFeel);
    themeButton.setLookAndFeel (&titleBarLookAndFeel);
    fullScreenButton.setButtonText (glyph (0x26f6));
    themeButton.setButtonText (glyph (0x2600));
    fullScreenButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    themeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    addAndMakeVisible (fullScreenButton);
    addAndMakeVisible (themeButton);
    fullScreenButton.onClick = [this] { toggleFullScreen(); };
    themeButton.onClick = [this] { toggleTheme(); };

    addAndMakeVisible (oscilloscope);
    addAndMakeVisible (spectrum);
    addAndMakeVisible (waterfall);

    logScaleButton.setButtonText ("Log Scale");
    // The button flips its own state on click, so buttonClicked only has to read getToggleState.
    logScaleButton.setClickingTogglesState (true);
    logScaleButton.setToggleState (false, juce::dontSendNotification);
    logScaleButton.addListener (this);
    logScaleButton.setColour (juce::TextButton::buttonOnColourId, purple());
    logScaleButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    addAndMakeVisible (logScaleButton);

    // IDs start at 1 because a ComboBox treats 0 as no selection. comboBoxChanged maps IDs 1 to 4
    // onto viewMode 0 to 3.
    viewModeSelector.addItem ("Show All Panes", 1);
    viewModeSelector.addItem ("Only Wavecycles (Scope)", 2);
    viewModeSelector.addItem ("Only FFT (Spectrum)", 3);
    viewModeSelector.addItem ("Only Waterfall (Sonogram)", 4);
    viewModeSelector.setSelectedId (1, juce::dontSendNotification);
    viewModeSelector.addListener (this);
    addAndMakeVisible (viewModeSelector);

    frequencyRangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    frequencyRangeSlider.setRange (20.0, 22050.0, 1.0);
    frequencyRangeSlider.setMinAndMaxValues (20.0, 20000.0, juce::dontSendNotification);
    setUpSlider (frequencyRangeSlider, this, orange(), greyTrack());
    addAndMakeVisible (frequencyRangeSlider);

    frequencyRangeLabel.setFont (FontOptions (11.0f, juce::Font::plain));
    frequencyRangeLabel.setColour (juce::Label::textColourId, withAlphaByte (juce::Colours::white, 0xb2));
    frequencyRangeLabel.setText (formatFrequencyRange (20.0f, 20000.0f), juce::dontSendNotification);
    addAndMakeVisible (frequencyRangeLabel);

    decibelRangeSlider.setSliderStyle (juce::Slider::TwoValueVertical);
    decibelRangeSlider.setRange (-180.0, 0.0, 1.0);
    // Sent asynchronously, so it arrives after setUpSlider below has attached the listener.
    // sliderValueChanged then pushes -100 to 0 dB to both views.
    decibelRangeSlider.setMinAndMaxValues (-100.0, 0.0, juce::sendNotificationAsync);
    setUpSlider (decibelRangeSlider, this, purple(), greyTrack());
    addAndMakeVisible (decibelRangeSlider);

    // The panel starts shown, so the button first offers to hide it.
    importPanelToggleButton.setButtonText (hideImportPanelText());
    importPanelToggleButton.addListener (this);
    importPanelToggleButton.setColour (juce::TextButton::buttonColourId, greyButton());
    addAndMakeVisible (importPanelToggleButton);

    importGroup.setText ("Audio File Source / Offline Import");
    importGroup.setColour (juce::GroupComponent::outlineColourId, withAlphaByte (juce::Colours::white, 0x26));
    importGroup.setColour (juce::GroupComponent::textColourId, withAlphaByte (juce::Colours::white, 0x80));
    addAndMakeVisible (importGroup);

    importButton.setButtonText ("Import File...");
    importButton.addListener (this);
    importButton.setColour (juce::TextButton::buttonColourId, greyButton());
    addAndMakeVisible (importButton);

    clearButton.setButtonText ("Clear File");
    clearButton.addListener (this);
    clearButton.setColour (juce::TextButton::buttonColourId, withAlphaByte (parse ("#ff4444"), 0x4c));
    addAndMakeVisible (clearButton);

    dawSyncButton.setButtonText ("DAW Sync: OFF");
    dawSyncButton.setClickingTogglesState (true);
    // Starts off, and updateStatus forces it off again whenever no file is loaded.
    dawSyncButton.setToggleState (false, juce::dontSendNotification);
    dawSyncButton.addListener (this);
    dawSyncButton.setColour (juce::TextButton::buttonOnColourId, syncGreen());
    dawSyncButton.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    addAndMakeVisible (dawSyncButton);

    playButton.setButtonText ("Play");
    playButton.addListener (this);
    playButton.setColour (juce::TextButton::buttonColourId, withAlphaByte (purple(), 0x33));
    playButton.setColour (juce::TextButton::textColourOffId, purple());
    addAndMakeVisible (playButton);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Position is a fraction of the file's length in steps of one thousandth, so a 200 s file
    // moves in 0.2 s steps.
    positionSlider.setRange (0.0, 1.0, 0.001);
    positionSlider.setValue (0.0, juce::sendNotificationAsync);
    setUpSlider (positionSlider, this, purple(), greyTrack());
    addAndMakeVisible (positionSlider);

    statusLabel.setText (liveInputText, juce::dontSendNotification);
    statusLabel.setFont (FontOptions (12.0f, juce::Font::italic));
    statusLabel.setColour (juce::Label::textColourId, withAlphaByte (juce::Colours::white, 0x80));
    addAndMakeVisible (statusLabel);
}

void ZorvaQuellitAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged)
{
    if (comboBoxThatHasChanged != &viewModeSelector)
        return;

    // For example, ID 3 gives viewMode 2, which leaves only the spectrum visible. Any ID other
    // than 2, 3 or 4 falls back to showing all panes.
    switch (viewModeSelector.getSelectedId())
    {
        case 2:  viewMode = 1; break;
        case 3:  viewMode = 2; break;
        case 4:  viewMode = 3; break;
        default: viewMode = 0; break;
    }

    oscilloscope.setVisible (viewMode == 0 || viewMode == 1);
    spectrum.setVisible (viewMode == 0 || viewMode == 2);
    waterfall.setVisible (viewMode == 0 || viewMode == 3);

    // Called directly so the layout is redone for the new set of visible views.
    resized();
}

//==============================================================================
void ZorvaQuellitAudioProcessorEditor::paint (juce::Graphics& g)
{
    {
        // The views paint every pixel of their areas opaquely themselves, so
        // the background under them would only be painted over again.
        const juce::Graphics::ScopedSaveState unclipped (g);
        // The exclusions narrow the clip only inside this block; the saved state restores it at
        // the closing brace, so the logo and separator can still draw anywhere.
        leaveOutOpaqueViews (g);
        g.fillAll (getBackgroundColour());
    }

    // The 128 x 128 logo is scaled down into a 24 x 24 box at (15, 6).
    if (logoImage.isValid())
        g.drawImage (logoImage, 15, 6, 24, 24, 0, 0, logoImage.getWidth(), logoImage.getHeight());

    // Fixed, like the columns it separates: the playlist always ends at 265
    // and the analyser area starts at 280, under the 50-pixel header.
    g.setColour (withAlphaByte (getContrastColour(), 0x14));
    // x = 272 falls in the 15-pixel gap between 265 and 280, running from the header's foot to 15
    // pixels above the bottom edge.
    g.drawVerticalLine (272, 50.0f, (float) getHeight() - 15.0f);
}

void ZorvaQuellitAudioProcessorEditor::leaveOutOpaqueViews (juce::Graphics& g) const
{
    // The oscilloscope and the spectrum start with an opaque fill of their
    // whole area. The sonogram draws an opaque image as large as itself, but
    // when scaled it is resampled and its edges blend with what lies below.
    const bool unscaled = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    // The sonogram is excluded only at a physical scale of exactly 1. At 1.5, for example, its
    // blended edges need the background painted beneath them.
    const juce::Component* const views[] = { &oscilloscope, &spectrum, unscaled ? &waterfall : nullptr };

    // Hidden views are not excluded, so their areas receive the background fill.
    for (auto* view : views)
        if (view != nullptr && view->isVisible())
            g.excludeClipRegion (view->getBounds());
}

juce::Image ZorvaQuellitAudioProcessorEditor::createLogoImage()
{
    // Cleared to transparent, so everything outside the round body stays see-through in the window
    // icon.
    juce::Image image (juce::Image::ARGB, 128, 128, true, juce::NativeImageType());
    juce::Graphics g (image);

    g.setColour (darkBody());
    g.fillEllipse (4.0f, 4.0f, 120.0f, 120.0f);

    g.setColour (withAlphaByte (purple(), 0x66));
    g.drawEllipse (4.0f, 4.0f, 120.0f, 120.0f, 2.0f);

    juce::Path arrowhead;
    arrowhead.startNewSubPath (64.0f, 28.16f);
    arrowhead.lineTo (44.8f, 67.84f);
    arrowhead.lineTo (64.0f, 58.88f);
    arrowhead.lineTo (83.2f, 67.84f);
    arrowhead.closeSubPath();

    // The arrowhead gets a faint fill of the same green first, then the full-strength outline on
    // top.
    g.setColour (withAlphaByte (syncGreen(), 0x26));
    g.fillPath (arrowhead);
    g.setColour (syncGreen());
    g.strokePath (arrowhead, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (cyan());
    g.fillEllipse (53.76f, 46.08f, 5.0f, 5.0f);
    g.setColour (orange());
    g.fillEllipse (67.84f, 46.08f, 5.0f, 5.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (FontOptions (11.0f, juce::Font::bold)));
    g.drawText ("Zorva Quellit", juce::Rectangle<float> (0.0f, 80.0f, 128.0f, 15.0f), juce::Justification::centred, true);

    g.setColour (withAlphaByte (juce::Colours::white, 0x99));
    g.setFont (8.0f);
    g.drawText ("v0.0.1 (Release)", juce::Rectangle<float> (0.0f, 97.0f, 128.0f, 12.0f), juce::Justification::centred, true);

    return image;
}

void ZorvaQuellitAudioProcessorEditor::parentHierarchyChanged()
{
    // Once the component has a native peer, the icon goes straight to that peer.
    if (auto* peer = getPeer())
    {
        peer->setIcon (logoImage);
        return;
    }

    // No native window yet: the shell's window, if it is the active one.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow()))
        window->setIcon (logoImage);
}

void ZorvaQuellitAudioProcessorEditor::applyTheme()
{
    logoImage = createLogoImage();

    const auto accent = getAccentColour();
    const auto contrast = getContrastColour();

    titleLabel.setColour (juce::Label::textColourId, accent);
    frequencyRangeLabel.setColour (juce::Label::textColourId, withAlphaByte (contrast, 0xb2));
    fullScreenButton.setColour (juce::TextButton::textColourOffId, contrast);
    themeButton.setColour (juce::TextButton::textColourOffId, contrast);
    importGroup.setColour (juce::GroupComponent::outlineColourId, withAlphaByte (contrast, 0x26));
    importGroup.setColour (juce::GroupComponent::textColourId, withAlphaByte (contrast, secondaryTextAlpha));

    logScaleButton.setColour (juce::TextButton::buttonOnColourId, accent);
    // Text on the accent body is white in the light theme and black in the dark one.
    logScaleButton.setColour (juce::TextButton::textColourOnId, lightTheme ? juce::Colours::white : juce::Colours::black);
    logScaleButton.setColour (juce::TextButton::textColourOffId, contrast);
    logScaleButton.setColour (juce::TextButton::buttonColourId, greyButton());

    // When on, the sync button uses the accent body in the light theme and the green one in the
    // dark theme.
    dawSyncButton.setColour (juce::TextButton::buttonOnColourId, lightTheme ? accent : syncGreen());
    dawSyncButton.setColour (juce::TextButton::textColourOnId, lightTheme ? juce::Colours::white : juce::Colours::black);
    dawSyncButton.setColour (juce::TextButton::textColourOffId, contrast);
    dawSyncButton.setColour (juce::TextButton::buttonColourId, greyButton());

    // The framework's white texts would vanish on these bodies in the light theme.
    for (auto* button : { &importPanelToggleButton, &importButton, &clearButton })
        button->setColour (juce::TextButton::textColourOffId, contrast);

    playButton.setColour (juce::TextButton::buttonColourId, withAlphaByte (accent, 0x33));
    playButton.setColour (juce::TextButton::textColourOffId, getAccentTextColour());
    positionSlider.setColour (juce::Slider::thumbColourId, accent);
    positionSlider.setColour (juce::Slider::trackColourId, withAlphaByte (contrast, 0x4c));

    // The status line takes its colours from the theme, so updateStatus runs again here.
    updateStatus();
    playlistPanel.refresh();

    repaint();
    // The views draw with theme colours themselves, so each is repainted along with the editor.
    oscilloscope.repaint();
    spectrum.repaint();
    waterfall.repaint();
}

void ZorvaQuellitAudioProcessorEditor::toggleTheme()
{
    lightTheme = ! lightTheme;
    themeButton.setButtonText (glyph (lightTheme ? 0x263c : 0x2600));
    applyTheme();
}

//==============================================================================
void ZorvaQuellitAudioProcessorEditor::timerCallback()
{
    // While full screen has lifted the size limits, each tick checks whether they can be settled.
    if (sizeLimitsLifted)
        settleFullScreen();

    // The rate can change while the editor is open. A non-positive reading is ignored, keeping the
    // last good rate.
    const auto sampleRate = audioProcessor.getSampleRate();

    if (sampleRate > 0.0)
    {
        spectrum.setSampleRate (sampleRate);
        waterfall.setSampleRate (sampleRate);
    }

    auto& fifo = audioProcessor.analysisFifo;
    // Read once, so frames that arrive during this tick do not extend it.
    const int waiting = fifo.fifoNumReady.load();

    if (waiting > 0)
    {
        // Only what was waiting at the start: frames arriving now wait for the next tick.
        const int n = std::min (waiting, maxFramesPerTick);
        int taken = 0;

        // A failed pop is skipped and taken does not advance, so the stored frames stay contiguous
        // from index 0.
        for (int i = 0; i < n; ++i)
            if (fifo.popFrame (tickLeft[(size_t) taken], tickRight[(size_t) taken]))
                ++taken;

        if (taken > 0)
        {
            oscilloscope.pushSamples (tickLeft.data(), tickRight.data(), taken);

            // One sonogram row per tick, with the levels of its last frame.
            if (spectrum.pushSamples (tickLeft.data(), tickRight.data(), taken))
                waterfall.pushSpectrum (spectrum.getLeftDecibels(), spectrum.getRightDecibels());
        }
    }

    // Without a file, the transport controls are left as updateStatus set them.
    if (! audioProcessor.fileLoaded.load())
        return;

    auto& transport = audioProcessor.transportSource;
    playButton.setButtonText (transport.isPlaying() ? "Pause" : "Play");

    // The timer leaves the thumb alone while the user holds it or the host drives playback, so a
    // drag is not overwritten.
    if (positionSlider.isMouseButtonDown (false) || audioProcessor.dawSyncEnabled.load())
        return;

    const auto length = transport.getLengthInSeconds();
    const auto position = transport.getCurrentPosition();
    // Position becomes a fraction: 50 s into 200 s gives 0.25. A zero length gives 0 instead of
    // dividing by zero.
    positionSlider.setValue (length > 0.0 ? position / length : 0.0, juce::dontSendNotification);
}

//==============================================================================
void ZorvaQuellitAudioProcessorEditor::updateStatus()
{
    // Both flags are read once, so the whole method works from one consistent pair.
    const bool loaded = audioProcessor.fileLoaded.load();
    const bool sync = audioProcessor.dawSyncEnabled.load();

    // Playing and seeking need a file and no DAW sync, while clearing and syncing need only a
    // file.
    playButton.setEnabled (loaded && ! sync);
    positionSlider.setEnabled (loaded && ! sync);
    clearButton.setEnabled (loaded);
    dawSyncButton.setEnabled (loaded);

    if (loaded)
    {
        statusLabel.setText ("File: " + audioProcessor.currentFileName + (sync ? " [DAW Synced]" : ""),
                             juce::dontSendNotification);
        // The green marks sync only in the dark theme; otherwise the accent colour is used.
        statusLabel.setColour (juce::Label::textColourId, sync && ! lightTheme ? syncGreen() : getAccentColour());
        return;
    }

    // A file that could not be opened is said so until another one is loaded
    // or the file is cleared, rather than falling back to live input silently.
    if (audioProcessor.unopenedFileName.isNotEmpty())
    {
        statusLabel.setText ("Cannot open: " + audioProcessor.unopenedFileName, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, getContrastColour());
    }
    else
    {
        statusLabel.setText (liveInputText, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, withAlphaByte (getContrastColour(), secondaryTextAlpha));
    }

    // Without a file the timer returns early and stops updating these, so they are reset here.
    positionSlider.setValue (0.0, juce::dontSendNotification);
    playButton.setButtonText ("Play");

    // DAW sync never stays on without a file.
    dawSyncButton.setToggleState (false, juce::dontSendNotification);
    dawSyncButton.setButtonText ("DAW Sync: OFF");
    // The processor's flag is cleared too, so it agrees with the button.
    audioProcessor.setDawSyncEnabled (false);
}

void ZorvaQuellitAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logScaleButton)
    {
        // The toggle has already flipped by the time the listener runs, so this is the new state.
        const bool on = logScaleButton.getToggleState();
        spectrum.setLogScale (on);
        waterfall.setLogScale (on);
    }
    else if (button == &importPanelToggleButton)
    {
        importPanelHidden = ! importPanelHidden;
        importPanelToggleButton.setButtonText (importPanelHidden ? showImportPanelText() : hideImportPanelText());
        resized();
    }
    else if (button == &dawSyncButton)
    {
        const bool on = dawSyncButton.getToggleState();
        audioProcessor.setDawSyncEnabled (on);
        dawSyncButton.setButtonText (on ? "DAW Sync: ON" : "DAW Sync: OFF");
        // Rerun so play and position are enabled or disabled for the new sync state.
        updateStatus();
    }
    else if (button == &importButton)
    {
        // Replacing an earlier chooser drops its pending callback.
        fileChooser = createImportFileChooser (juce::File());
        // fileChooser keeps the chooser alive until its asynchronous callback runs. The callback
        // captures this, and the member is destroyed with the editor.
        fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [this] (const juce::FileChooser& chooser) { importChooserCallback (chooser); });
    }
    else if (button == &clearButton)
    {
        audioProcessor.clearLoadedFile();
        // Shows live input or the cannot-open message and forces sync off, since no file is loaded
        // now.
        updateStatus();
    }
    else if (button == &playButton)
    {
        // The timer shows "Pause" or "Play" at its next tick.
        if (audioProcessor.fileLoaded.load() && ! audioProcessor.dawSyncEnabled.load())
        {
            // This is reached only under the same rule that updateStatus uses to enable the
            // button.
            auto& transport = audioProcessor.transportSource;

            if (transport.isPlaying())
                transport.stop();
            else
                PlaylistPanel::startPlayback (transport);
        }
    }
}

std::unique_ptr<juce::FileChooser> ZorvaQuellitAudioProcessorEditor::createImportFileChooser (const juce::File& initialFile)
{
    // The patterns match the extensions that isAcceptedDragExtension allows for drops.
    return std::make_unique<juce::FileChooser> ("Select an audio file to analyze...", initialFile,
                                                "*.wav;*.mp3;*.aif;*.aiff;*.flac");
}

void ZorvaQuellitAudioProcessorEditor::importChooserCallback (const juce::FileChooser& chooser)
{
    loadChosenFile (chooser.getResult());
}

void ZorvaQuellitAudioProcessorEditor::loadChosenFile (const juce::File& file)
{
    // Cancelled, or not an existing file: nothing changes.
    if (! file.existsAsFile())
        return;

    audioProcessor.loadFile (file);
    // Shows the file's name or the cannot-open message, whichever the flags left by loadFile call
    // for.
    updateStatus();
}

void ZorvaQuellitAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &decibelRangeSlider)
    {
        const auto lo = (float) decibelRangeSlider.getMinValue();
        const auto hi = (float) decibelRangeSlider.getMaxValue();
        spectrum.setDecibelRange (lo, hi);
        waterfall.setDecibelRange (lo, hi);
    }
    else if (slider == &frequencyRangeSlider)
    {
        const auto lo = (float) frequencyRangeSlider.getMinValue();
        const auto hi = (float) frequencyRangeSlider.getMaxValue();
        spectrum.setFrequencyRange (lo, hi);
        waterfall.setFrequencyRange (lo, hi);
        // The label is kept in step with the views' range, for example "Scope: 50 - 8.0k Hz".
        frequencyRangeLabel.setText (formatFrequencyRange (lo, hi), juce::dontSendNotification);
    }
    else if (slider == &positionSlider)
    {
        // Only the user's own drag seeks; the timer moves the thumb silently.
        if (positionSlider.isMouseButtonDown (false) && audioProcessor.fileLoaded.load()
            && ! audioProcessor.dawSyncEnabled.load())
        {
            auto& transport = audioProcessor.transportSource;
            // For example, a value of 0.25 on a 200 s file seeks to 50 s.
            transport.setPosition (positionSlider.getValue() * transport.getLengthInSeconds());
        }
    }
}

juce::String ZorvaQuellitAudioProcessorEditor::formatFrequencyRange (float minFrequency, float maxFrequency)
{
    return "Scope: " + formatFrequency (minFrequency) + " - " + formatFrequency (maxFrequency) + " Hz";
}

//==============================================================================
void ZorvaQuellitAudioProcessorEditor::handleCurrentItemChanged()
{
    playlistPanel.listBox.selectRow (audioProcessor.currentItemIndex);

    // Cleared so the previous item's traces and sonogram rows do not mix with the new item's.
    oscilloscope.clear();
    spectrum.clear();
    waterfall.clear();

    updateStatus();
}

bool ZorvaQuellitAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Accepts the drag as soon as one path qualifies. {"notes.txt", "a.WAV"} is accepted, because
    // ".WAV" lower-cases to ".wav".
    for (const auto& path : files)
    {
        // Dropped paths are absolute; anything else is taken as the shell would.
        const auto file = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                            : juce::File::getCurrentWorkingDirectory().getChildFile (path);

        // Folders are accepted whatever their name.
        if (file.isDirectory() || isAcceptedDragExtension (file.getFileExtension().toLowerCase()))
            return true;
    }

    return false;
}

// The drop position is ignored; where the files land in the window makes no difference.
void ZorvaQuellitAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The import applies its own tests, path by path.
    audioProcessor.importFiles (files);
}
