#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Level, frequency and worst spurious component of a single tone, from a
// double-precision FFT with a 7-term Blackman-Harris window (side lobes below
// -180 dB, so whatever shows outside the tone's main lobe is really there).
struct ToneAnalysis
{
    double amplitude = 0.0;    // of the tone
    double frequency = 0.0;    // Hz, centre of the tone's main lobe
    double worstSpurDbc = 0.0; // the strongest bin outside it, against its peak
    double worstSpurHz = 0.0;
    double strongestHz = 0.0;  // the frequency of the strongest bin of all
    double strongestDb = 0.0;  // and its level against an amplitude of 1

    static ToneAnalysis of (const float* samples, int size, double sampleRate, double expectedHz)
    {
        jassert (juce::isPowerOfTwo (size));
        constexpr double terms[] = { 0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                     0.01081174209837, -0.00077658482522, 0.00001388721735 };
        std::vector<std::complex<double>> x ((size_t) size);
        double windowPower = 0.0, windowSum = 0.0;

        for (int i = 0; i < size; ++i)
        {
            double w = 0.0;
            for (int k = 0; k < 7; ++k)
                w += terms[k] * std::cos (juce::MathConstants<double>::twoPi * k * i / size);
            windowPower += w * w;
            windowSum += w;
            x[(size_t) i] = samples[i] * w;
        }

        transform (x);

        const int half = size / 2;
        std::vector<double> power ((size_t) half + 1);
        for (int i = 0; i <= half; ++i)
            power[(size_t) i] = std::norm (x[(size_t) i]);

        // The main lobe is 8 bins either side of the tone; 12 leave room for its skirt.
        constexpr int lobe = 12;
        const int centre = (int) std::lround (expectedHz * size / sampleRate);
        double lobePower = 0.0, weighted = 0.0, peak = 0.0;

        for (int i = std::max (1, centre - lobe); i <= std::min (half, centre + lobe); ++i)
        {
            lobePower += power[(size_t) i];
            weighted += power[(size_t) i] * i;
            peak = std::max (peak, power[(size_t) i]);
        }

        ToneAnalysis result;
        result.amplitude = 2.0 * std::sqrt (lobePower / (size * windowPower));
        result.frequency = lobePower > 0.0 ? weighted / lobePower * sampleRate / size : 0.0;
        result.worstSpurDbc = -400.0;

        double strongest = 0.0;
        for (int i = 0; i <= half; ++i)
        {
            const auto p = power[(size_t) i];
            if (p > strongest)
            {
                strongest = p;
                result.strongestHz = i * sampleRate / size;
            }

            if (std::abs (i - centre) <= lobe || peak <= 0.0)
                continue;

            const double dbc = 10.0 * std::log10 (p / peak + 1.0e-300);
            if (dbc > result.worstSpurDbc)
            {
                result.worstSpurDbc = dbc;
                result.worstSpurHz = i * sampleRate / size;
            }
        }

        // A bin's level: its magnitude over the window's sum is half the amplitude.
        result.strongestDb = 20.0 * std::log10 (2.0 * std::sqrt (strongest) / windowSum + 1.0e-300);
        return result;
    }

private:
    static void transform (std::vector<std::complex<double>>& a)
    {
        const size_t n = a.size();

        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }

        for (size_t length = 2; length <= n; length <<= 1)
        {
            const auto step = std::polar (1.0, -juce::MathConstants<double>::twoPi / (double) length);
            for (size_t i = 0; i < n; i += length)
            {
                std::complex<double> w (1.0);
                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto u = a[i + k], v = a[i + k + length / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + length / 2] = u - v;
                    w *= step;
                }
            }
        }
    }
};
