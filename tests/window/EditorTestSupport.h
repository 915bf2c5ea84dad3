/*
 * Shared support for the editor tests. EditorFixture constructs a processor, optionally prepares
 * it for a sample rate with 512-frame blocks, then builds the editor, and it feeds test audio
 * through processBlock. boundsAre and samePixels return gtest assertion results whose failure
 * messages show what differed, and glyph turns a single character code into a string.
 */
#pragma once

#include "engine/PlaylistFixtures.h"
#include "views/ViewTestSupport.h"
#include "window/PluginEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
    using playlistfixtures::drainMessages;
    using playlistfixtures::pumpUntil;

    // A processor without command-line paths and its editor, in the dark theme.
    // The editor goes first, as in the shell.
    struct EditorFixture
    {
        explicit EditorFixture (const juce::StringArray& commandLine = {}, double sampleRate = 48000.0)
            : processor (commandLine)
        {
            // As the shell's player does before it prepares the processor.
            if (sampleRate > 0.0)
            {
                processor.setRateAndBufferSizeDetails (sampleRate, 512);
                processor.prepareToPlay (sampleRate, 512);
            }

            // The editor is created only after the processor has been prepared.
            editor = std::make_unique<ZorvaQuellitAudioProcessorEditor> (processor);
        }

        ~EditorFixture()
        {
            // The editor is destroyed before the processor releases its resources. theme is
            // declared first, so it is destroyed last, after both of them.
            editor.reset();
            processor.releaseResources();
        }

        // Runs audio through processBlock in 512-frame blocks, so it reaches the FIFO.
        void process (const juce::AudioBuffer<float>& audio)
        {
            juce::MidiBuffer midi;

            for (int start = 0; start < audio.getNumSamples(); start += 512)
            {
                // The last block can be short: 10000 frames make 19 full blocks of 512, which is
                // 9728 frames, followed by one block of 272.
                const int n = std::min (512, audio.getNumSamples() - start);
                juce::AudioBuffer<float> block (2, n);
                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, audio, std::min (c, audio.getNumChannels() - 1), start, n);
                processor.processBlock (block, midi);
            }
        }

        void processSilence (int numFrames)
        {
            juce::AudioBuffer<float> silence (2, numFrames);
            silence.clear();
            process (silence);
        }

        viewtest::ThemeGuard theme;
        ZorvaQuellitAudioProcessor processor;
        std::unique_ptr<ZorvaQuellitAudioProcessorEditor> editor;
    };

    inline ::testing::AssertionResult boundsAre (const juce::Component& component, int x, int y, int w, int h)
    {
        const auto expected = juce::Rectangle<int> (x, y, w, h);
        if (component.getBounds() == expected)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "bounds " << component.getBounds().toString()
                                             << ", expected " << expected.toString();
    }

    // The first pixel that differs, in the failure message.
    inline ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Images whose sizes differ fail at once, before any pixel is compared.
        if (a.getBounds() != b.getBounds())
            return ::testing::AssertionFailure() << "sizes differ";

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";

        return ::testing::AssertionSuccess();
    }

    inline juce::String glyph (juce::juce_wchar c)  { return juce::String::charToString (c); }
}
