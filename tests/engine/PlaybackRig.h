#pragma once

#include "AudioFixtures.h"

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// A processor prepared as a device would, fed blocks of a known input.
struct Rig
{
    explicit Rig (double rate = 48000.0, int blockSize = 512, int numChannels = 2)
        : sampleRate (rate), block (blockSize), input (makeSine (numChannels, blockSize, rate, 313.0, 0.8f))
    {
        processor.setPlayConfigDetails (numChannels, numChannels, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    // One block with the input signal in it; returns what left the processor.
    juce::AudioBuffer<float> process()
    {
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    // Renders until the transport stops by itself (or the limit), keeping
    // every block that was rendered while it played.
    juce::AudioBuffer<float> playToEnd (int maxBlocks = 2000)
    {
        juce::AudioBuffer<float> all (input.getNumChannels(), 0);
        int blocks = 0;

        while (processor.transportSource.isPlaying() && blocks++ < maxBlocks)
        {
            const auto out = process();
            const int start = all.getNumSamples();
            all.setSize (all.getNumChannels(), start + out.getNumSamples(), true);
            for (int c = 0; c < all.getNumChannels(); ++c)
                all.copyFrom (c, start, out, c, 0, out.getNumSamples());
        }

        return all;
    }

    double sampleRate;
    int block;
    juce::AudioBuffer<float> input;
    ZorvaQuellitAudioProcessor processor;
};

inline bool equals (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

// Everything a reader of the file decodes, as the processor's format manager sees it.
inline juce::AudioBuffer<float> decode (ZorvaQuellitAudioProcessor& processor, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (processor.formatManager.createReaderFor (file));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot decode " << file.getFullPathName();
        return juce::AudioBuffer<float> (2, 1 << 20);
    }
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
