#include "PluginEditor.h"

ZorvaQuellitAudioProcessorEditor::ZorvaQuellitAudioProcessorEditor (ZorvaQuellitAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit),
      audioProcessor (processorToEdit)
{
    setSize (950, 800);
}

ZorvaQuellitAudioProcessorEditor::~ZorvaQuellitAudioProcessorEditor() = default;

void ZorvaQuellitAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ZorvaQuellitAudioProcessorEditor::resized() {}
