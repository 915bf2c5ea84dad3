#include "window/PluginEditor.h"
#include "WindowContext.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    // Stereo noise and a sine through processBlock, as the device would deliver it.
    void feed (ZorvaQuellitAudioProcessor& processor, juce::AudioBuffer<float>& block, int numFrames)
    {
        juce::MidiBuffer midi;
        for (int done = 0; done < numFrames; done += block.getNumSamples())
            processor.processBlock (block, midi);
    }

    // Full-scale white noise on both channels.
    juce::AudioBuffer<float> makeNoiseBlock()
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::Random random (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
        return block;
    }

    juce::AudioBuffer<float> makeBlock()
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::Random random (7);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
            block.setSample (1, i, 0.5f * (float) std::sin (0.05 * i));
        }
        return block;
    }
}

// One timer tick that finds the given number of frames waiting: the drain,
// the scope and spectrum pushes and at most one sonogram row. 768 is what a
// 48 kHz device leaves in 16 ms; 8192 is the cap after a stall.
static void BM_EditorTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    ZorvaQuellitAudioProcessorEditor editor (processor);
    editor.stopTimer();
    auto block = makeBlock();
    const int frames = (int) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        feed (processor, block, frames);
        state.ResumeTiming();

        editor.timerCallback();
    }

    state.SetItemsProcessed (state.iterations() * frames);
    processor.releaseResources();
}
BENCHMARK (BM_EditorTick)->Arg (768)->Arg (8192)->Unit (benchmark::kMicrosecond);

// A repaint of the whole window, children included, in the software
// renderer, with all three views showing white noise on both channels, at the
// default size and at the largest the layout plans for.
static void BM_EditorPaintNoise (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);

    juce::ScopedJuceInitialiser_GUI framework;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    ZorvaQuellitAudioProcessorEditor editor (processor);
    editor.stopTimer();
    editor.setSize (width, height);

    auto block = makeNoiseBlock();

    for (int i = 0; i < 64; ++i)
    {
        feed (processor, block, 768);
        editor.timerCallback();
    }

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const auto context = windowContext (image);
    juce::Graphics g (*context);

    for (auto _ : state)
    {
        editor.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    processor.releaseResources();
}
BENCHMARK (BM_EditorPaintNoise)->Args ({ 950, 800 })->Args ({ 1600, 1200 })->Unit (benchmark::kMillisecond);

// One frame of the running program while white noise plays on both
// channels: a timer tick that finds 16 ms of a 48 kHz device waiting, then a
// repaint of the whole window the shell puts the editor in (its title bar,
// background and the editor with its children), at the default size and at
// the largest. What the framework adds around it (clearing its back buffer,
// showing it on the screen) is not included.
static void BM_WindowFrameNoise (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);

    juce::ScopedJuceInitialiser_GUI framework;
    ZorvaQuellitAudioProcessor processor (juce::StringArray {});
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    {
        juce::DocumentWindow window ("ZorvaQuellit", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, false);
        window.setUsingNativeTitleBar (false);
        auto* editor = new ZorvaQuellitAudioProcessorEditor (processor);
        editor->stopTimer();
        window.setContentOwned (editor, true);
        editor->setSize (width, height);

        auto block = makeNoiseBlock();

        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
        const auto context = windowContext (image);
        juce::Graphics g (*context);

        for (auto _ : state)
        {
            state.PauseTiming();
            feed (processor, block, 768);
            state.ResumeTiming();

            editor->timerCallback();
            window.paintEntireComponent (g, false);
            benchmark::ClobberMemory();
        }
    }

    processor.releaseResources();
}
BENCHMARK (BM_WindowFrameNoise)->Args ({ 950, 800 })->Args ({ 1600, 1200 })->Unit (benchmark::kMillisecond);
