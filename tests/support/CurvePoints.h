/*
 * Builds the points a test compares for one table signal. It generates 2 * ringLength samples per
 * channel, feeds them to a fresh view and reads points back through that view's own mapping
 * functions. The oscilloscope branch walks windowLength samples from the trigger start, wrapping
 * around the ring; the spectrum branch takes one point per bin. In both branches the three vectors
 * come out the same length.
 */
#pragma once

// The points the views hand to their curve drawing, for a signal of the
// shared table: the oscilloscope's triggered window and the spectrum's bins
// on either frequency axis, with the editor's ranges.
#include "views/FrequencyView.h"
#include "views/OscilloscopeComponent.h"
#include "support/TestSignals.h"

#include <vector>

namespace curvepoints
{
    enum class View { oscilloscope, spectrumLinear, spectrumLog };

    // Parallel vectors: index i of x, left and right is one point of each channel's curve.
    struct Curves
    {
        std::vector<float> x, left, right;
    };

    inline Curves make (View view, const testsignals::Signal& signal, int width, int height)
    {
        // The same samples go to both views, channel 1 being the table's shifted or independent
        // copy.
        const int length = 2 * OscilloscopeComponent::ringLength;
        const auto leftSignal = testsignals::generate (signal, 0, length);
        const auto rightSignal = testsignals::generate (signal, 1, length);
        const auto w = (float) width, h = (float) height;
        Curves curves;

        if (view == View::oscilloscope)
        {
            OscilloscopeComponent scope;
            scope.pushSamples (leftSignal.data(), rightSignal.data(), length);
            const int start = scope.findTriggerStart();
            // Spaced so that the first point lies at x = 0 and the last at x = width.
            const float step = w / (float) (OscilloscopeComponent::windowLength - 1);

            for (int k = 0; k < OscilloscopeComponent::windowLength; ++k)
            {
                // start + k can run past the ring's end, so the index wraps back to its beginning.
                const auto p = (size_t) ((start + k) % OscilloscopeComponent::ringLength);
                curves.x.push_back ((float) k * step);
                curves.left.push_back (OscilloscopeComponent::sampleToY (scope.getLeftBuffer()[p], h));
                curves.right.push_back (OscilloscopeComponent::sampleToY (scope.getRightBuffer()[p], h));
            }

            return curves;
        }

        SpectrumComponent spectrum;
        // 48000 Hz matches the rate generate produces, so bins map to the signal's true
        // frequencies.
        spectrum.setSampleRate (48000.0);
        spectrum.setDecibelRange (-100.0f, 0.0f);
        spectrum.setFrequencyRange (20.0f, 20000.0f);
        spectrum.setLogScale (view == View::spectrumLog);
        spectrum.pushSamples (leftSignal.data(), rightSignal.data(), length);

        for (int i = 0; i < SpectrumComponent::numBins; ++i)
        {
            // Each bin goes to Hz and then to x on the chosen axis, so on the log axis the points
            // are unevenly spaced.
            curves.x.push_back (spectrum.frequencyToX (spectrum.binToFrequency (i), w));
            curves.left.push_back (spectrum.decibelsToY (spectrum.getLeftDecibels()[(size_t) i], h));
            curves.right.push_back (spectrum.decibelsToY (spectrum.getRightDecibels()[(size_t) i], h));
        }

        return curves;
    }
}
