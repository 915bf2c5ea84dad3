// Where the editor's widgets and views go at every size, with the import panel
// shown or hidden, in each view mode.

#include "PluginEditor.h"

void ZorvaQuellitAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (15);
    auto header = area.removeFromTop (35);

    fullScreenButton.setBounds (header.removeFromRight (26).withY (4));
    header.removeFromRight (8);
    themeButton.setBounds (header.removeFromRight (26).withY (4));

    // The 34 pixels left of the title hold the logo.
    titleLabel.setBounds (header.removeFromLeft (300).withTrimmedLeft (34));

    playlistPanel.setBounds (area.removeFromLeft (250));
    area.removeFromLeft (15);

    // Wide enough for "DAW Sync: OFF" and "▼ Show Import Panel" whole at the
    // button font of their heights.
    constexpr int dawSyncSlot = 125;
    constexpr int toggleSlot = 170;

    juce::Component* const panelWidgets[] = { &importGroup, &importButton, &clearButton, &dawSyncButton,
                                              &playButton, &positionSlider, &statusLabel };

    // Below these widths the panel's controls no longer fit side by side; they
    // wrap onto more rows instead of being squeezed to nothing.
    constexpr int rangeSliderSlot = minimumRangeSliderWidth + 4;
    const bool oneRowBar = area.getWidth() >= toggleSlot + 180 + 90 + 140 + rangeSliderSlot;
    const bool columnBesideGroup = area.getWidth() >= 280 + 20 + 110 + 90 + dawSyncSlot;
    const bool rangeSliderRowOfItsOwn = area.getWidth() < 90 + 140 + rangeSliderSlot;
    const int controlRows = rangeSliderRowOfItsOwn ? 3 : 2;

    // The toggle and the selector, then Log Scale and the frequency range, its
    // slider on a row of its own where the label leaves it too little room.
    const auto placeControlsInRows = [this, controlRows] (juce::Rectangle<int> controls)
    {
        const auto rowHeight = controls.getHeight() / controlRows;
        auto first = controls.removeFromTop (rowHeight);
        importPanelToggleButton.setBounds (first.removeFromLeft (toggleSlot).reduced (2));
        viewModeSelector.setBounds (first.reduced (2));
        auto second = controlRows == 3 ? controls.removeFromTop (rowHeight) : controls;
        logScaleButton.setBounds (second.removeFromLeft (90).reduced (2));
        frequencyRangeLabel.setBounds (second.removeFromLeft (140).reduced (2));
        frequencyRangeSlider.setBounds ((controlRows == 3 ? controls : second).reduced (2));
    };

    if (importPanelHidden)
    {
        // Hidden where they are; expanding places them afresh.
        for (auto* widget : panelWidgets)
            widget->setVisible (false);

        if (! oneRowBar)
        {
            placeControlsInRows (area.removeFromBottom (35 * controlRows));
        }
        else
        {
            auto bar = area.removeFromBottom (35);
            importPanelToggleButton.setBounds (bar.removeFromLeft (toggleSlot).reduced (2));
            viewModeSelector.setBounds (bar.removeFromLeft (180).reduced (2));
            logScaleButton.setBounds (bar.removeFromLeft (90).reduced (2));
            frequencyRangeLabel.setBounds (bar.removeFromRight (140).reduced (2));
            frequencyRangeSlider.setBounds (bar.reduced (2));
        }
    }
    else
    {
        for (auto* widget : panelWidgets)
            widget->setVisible (true);

        juce::Rectangle<int> panel;

        if (columnBesideGroup)
        {
            panel = area.removeFromBottom (105);
            auto column = panel.removeFromRight (280);
            importPanelToggleButton.setBounds (column.removeFromTop (25).reduced (2));
            auto controlRow = column.removeFromTop (25);
            logScaleButton.setBounds (controlRow.removeFromLeft (90).reduced (2));
            viewModeSelector.setBounds (controlRow.reduced (2));
            frequencyRangeLabel.setBounds (column.removeFromTop (20).reduced (2));
            frequencyRangeSlider.setBounds (column.reduced (2));
        }
        else
        {
            panel = area.removeFromBottom (105 + 25 * controlRows);
            placeControlsInRows (panel.removeFromTop (25 * controlRows));
        }

        importGroup.setBounds (panel);

        auto inner = panel.reduced (10);
        inner.removeFromTop (10); // the group's caption

        auto fileRow = inner.removeFromTop (25);
        importButton.setBounds (fileRow.removeFromLeft (110));
        clearButton.setBounds (fileRow.removeFromLeft (90).withTrimmedLeft (5));
        dawSyncButton.setBounds (fileRow.removeFromLeft (dawSyncSlot).withTrimmedLeft (5));

        auto transportRow = inner.removeFromTop (30);
        playButton.setBounds (transportRow.removeFromLeft (70));
        positionSlider.setBounds (transportRow.reduced (2));

        // A line of its own under the transport, as wide as the group, so a
        // long file name and the sync note read whole.
        statusLabel.setBounds (inner);
    }

    decibelRangeSlider.setBounds (area.removeFromRight (35).reduced (0, 10));

    // Views that the mode hides keep their old bounds until they are shown again.
    if (viewMode == 0)
    {
        const auto third = area.getHeight() / 3;
        oscilloscope.setBounds (area.removeFromTop (third).reduced (0, 2));
        spectrum.setBounds (area.removeFromTop (third).reduced (0, 2));
        waterfall.setBounds (area.reduced (0, 2));
    }
    else if (viewMode == 1)
    {
        oscilloscope.setBounds (area.reduced (0, 2));
    }
    else if (viewMode == 2)
    {
        spectrum.setBounds (area.reduced (0, 2));
    }
    else if (viewMode == 3)
    {
        waterfall.setBounds (area.reduced (0, 2));
    }
}
