#pragma once

#include "PlaylistPanel.h"
#include "TitleBarButtonLookAndFeel.h"
#include "XdndDropTarget.h"

#include "engine/PluginProcessor.h"
#include "views/OscilloscopeComponent.h"
#include "views/FrequencyView.h"
#include "views/WaterfallComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The main window's content: header, playlist column, the import and transport
// panel, the view-mode and range controls and the three analysis views, fed
// from the processor's FIFO by a 16 ms timer. Message thread only.
class ZorvaQuellitAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::Timer,
                                         public juce::Slider::Listener,
                                         public juce::Button::Listener,
                                         public juce::ComboBox::Listener,
                                         public juce::FileDragAndDropTarget
{
public:
    explicit ZorvaQuellitAudioProcessorEditor (ZorvaQuellitAudioProcessor& processorToEdit);
    ~ZorvaQuellitAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    static juce::Image createLogoImage();
    void applyTheme();
    void toggleTheme();
    void toggleFullScreen();
    void updateStatus();

    // What the import dialog does with its result; an empty or missing file,
    // or a folder, changes nothing.
    void loadChosenFile (const juce::File& file);

    // "Scope: 20 - 20.0k Hz" for the given frequency range.
    static juce::String formatFrequencyRange (float minFrequency, float maxFrequency);

    // Members in this order: construction follows it and destruction reverses
    // it. The children are public so that the window's tests can drive them.
    int viewMode = 0;
    ZorvaQuellitAudioProcessor& audioProcessor;
    OscilloscopeComponent oscilloscope;
    SpectrumComponent spectrum;
    WaterfallComponent waterfall;
    juce::TextButton logScaleButton;
    juce::Slider frequencyRangeSlider;
    juce::Label frequencyRangeLabel;
    juce::Slider decibelRangeSlider;
    juce::ComboBox viewModeSelector;
    juce::TextButton dawSyncButton;
    juce::GroupComponent importGroup;
    juce::TextButton importButton;
    juce::TextButton clearButton;
    juce::TextButton playButton;
    juce::Slider positionSlider;
    juce::Label statusLabel;
    juce::TextButton importPanelToggleButton;
    bool importPanelHidden = false;
    juce::Label titleLabel;
    juce::Image logoImage;
    juce::TextButton fullScreenButton;
    juce::TextButton themeButton;
    TitleBarButtonLookAndFeel titleBarLookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    PlaylistPanel playlistPanel;

    // Drops from other programs reach isInterestedInFileDrag and filesDropped
    // through this rather than through the framework's X11 handling.
    XdndDropTarget xdndDropTarget { *this, *this };

    static constexpr int maxFramesPerTick = 8192;

    // The size limits outside full screen.
    static constexpr int minimumWidth = 650, minimumHeight = 500, maximumWidth = 1600, maximumHeight = 1200;

    // The narrowest the frequency range's two-thumb slider gets: below this
    // its thumbs crowd each other over the whole range.
    static constexpr int minimumRangeSliderWidth = 150;

private:
    void handleCurrentItemChanged();
    void setUpWidgets();
    void leaveOutOpaqueViews (juce::Graphics& g) const;

    // Full screen: the size limits are the screen's until the window is back
    // within the usual ones; under a window manager the title bar goes only
    // once the manager has made the window as large as the screen (the ticks
    // waited so far, -1 while not waiting).
    void liftSizeLimitsTo (juce::Rectangle<int> screen);
    void settleFullScreen();
    static void showTitleBarAsKioskModeSays (juce::DocumentWindow& window);
    bool sizeLimitsLifted = false;
    int ticksWaitingForWindowManager = -1;

    static std::unique_ptr<juce::FileChooser> createImportFileChooser (const juce::File& initialFile);
    void importChooserCallback (const juce::FileChooser& chooser);

    // Room for one tick's frames, made once so that ticks do not allocate.
    std::vector<float> tickLeft = std::vector<float> ((size_t) maxFramesPerTick);
    std::vector<float> tickRight = std::vector<float> ((size_t) maxFramesPerTick);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvaQuellitAudioProcessorEditor)
};
