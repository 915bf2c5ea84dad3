#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

// The signals the views are drawn and measured with: each kind that stresses
// the curve drawing differently (flat, periodic from slow to nearly Nyquist,
// a harmonic comb, random at full scale and quiet, isolated spikes, values
// that are not numbers). Channel 1 is a shifted or independent copy.
namespace testsignals
{
    enum class Kind { silence, dc, sine, square, saw, impulse, noise, nonFinite };

    struct Signal
    {
        const char* name;
        Kind kind;
        double frequency;
        float amplitude;
        // Curves that sweep much of the height within a few pixels: in the
        // oscilloscope fast or random signals, in the spectrum also the
        // harmonic combs.
        bool denseInScope, denseInSpectrum;
    };

    inline const std::vector<Signal>& table()
    {
        static const std::vector<Signal> signals {
            { "silence", Kind::silence, 0.0, 0.0f, false, false },
            { "dc", Kind::dc, 0.0, 0.5f, false, false },
            { "sine50", Kind::sine, 50.0, 1.0f, false, false },
            { "sine100", Kind::sine, 100.0, 1.0f, false, false },
            { "sine1k", Kind::sine, 1000.0, 1.0f, false, false },
            { "sine5k", Kind::sine, 5000.0, 1.0f, true, false },
            { "sine15k", Kind::sine, 15000.0, 1.0f, true, false },
            { "square100", Kind::square, 100.0, 0.9f, false, true },
            { "saw100", Kind::saw, 100.0, 0.9f, false, true },
            { "impulse", Kind::impulse, 0.0, 1.0f, false, true },
            { "noise", Kind::noise, 0.0, 1.0f, true, true },
            { "noiseMinus40dB", Kind::noise, 0.0, 0.01f, true, true },
            { "nonFinite", Kind::nonFinite, 1000.0, 1.0f, false, false },
        };
        return signals;
    }

    // numSamples values of the signal at 48 kHz for channel 0 or 1.
    inline std::vector<float> generate (const Signal& signal, int channel, int numSamples)
    {
        std::vector<float> out ((size_t) numSamples, 0.0f);
        constexpr double sampleRate = 48000.0;
        const double phaseOffset = channel == 0 ? 0.0 : 0.25;
        juce::Random random (channel == 0 ? 17 : 91);

        for (int n = 0; n < numSamples; ++n)
        {
            const double cycles = signal.frequency * (double) n / sampleRate + phaseOffset;
            const double phase = cycles - std::floor (cycles);
            double v = 0.0;

            switch (signal.kind)
            {
                case Kind::silence:   v = 0.0; break;
                case Kind::dc:        v = channel == 0 ? 1.0 : -1.0; break;
                case Kind::sine:      v = std::sin (juce::MathConstants<double>::twoPi * cycles); break;
                case Kind::square:    v = phase < 0.5 ? 1.0 : -1.0; break;
                case Kind::saw:       v = 2.0 * phase - 1.0; break;
                case Kind::impulse:   v = n % 1500 == 700 + 100 * channel ? 1.0 : 0.0; break;
                case Kind::noise:     v = random.nextDouble() * 2.0 - 1.0; break;
                case Kind::nonFinite:
                {
                    const double specials[] = { std::numeric_limits<double>::quiet_NaN(),
                                                std::numeric_limits<double>::infinity(),
                                                -std::numeric_limits<double>::infinity() };
                    v = n % 97 == 13 ? specials[(n / 97) % 3] : std::sin (juce::MathConstants<double>::twoPi * cycles);
                    break;
                }
            }

            out[(size_t) n] = (float) v * signal.amplitude;
        }

        return out;
    }
}
