#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZorvaQuellitAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZorvaQuellitAudioProcessorEditor (ZorvaQuellitAudioProcessor& processorToEdit);
    ~ZorvaQuellitAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ZorvaQuellitAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvaQuellitAudioProcessorEditor)
};
