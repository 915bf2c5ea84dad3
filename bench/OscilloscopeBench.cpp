#include "views/OscilloscopeComponent.h"
#include "WindowContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One paint at 900 x 600 with a full-scale stereo sine of the given frequency
// at 48 kHz (the right channel a quarter period late), software renderer.
static void BM_OscilloscopePaint900x600 (benchmark::State& state)
{
    const auto radiansPerSample = juce::MathConstants<double>::twoPi * (double) state.range (0) / 48000.0;

    juce::ScopedJuceInitialiser_GUI framework;
    OscilloscopeComponent scope;
    scope.setSize (900, 600);

    std::vector<float> left (OscilloscopeComponent::ringLength), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) std::sin (radiansPerSample * (double) i);
        right[i] = (float) std::cos (radiansPerSample * (double) i);
    }
    scope.pushSamples (left.data(), right.data(), (int) left.size());

    juce::Image image (juce::Image::ARGB, 900, 600, true, juce::SoftwareImageType());
    const auto context = windowContext (image);
    juce::Graphics g (*context);

    for (auto _ : state)
    {
        scope.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_OscilloscopePaint900x600)->Arg (100)->Arg (1000)->Arg (5000)->Unit (benchmark::kMicrosecond);
