#include "views/WaterfallComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
    // Levels spread over the editor's range so the colour mix does real work.
    std::vector<float> spreadLevels (float phase)
    {
        std::vector<float> levels ((size_t) WaterfallComponent::numBins);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = -100.0f + 100.0f * (0.5f + 0.5f * std::sin (0.013f * (float) i + phase));
        return levels;
    }

    void fillHistory (WaterfallComponent& view)
    {
        const auto left = spreadLevels (0.0f), right = spreadLevels (1.7f);
        for (int k = 0; k < WaterfallComponent::historyLength; ++k)
            view.pushSpectrum (left, right);
    }
}

// One new row from the spectrum's two level arrays.
static void BM_WaterfallPushSpectrum (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    WaterfallComponent view;
    view.setDecibelRange (-100.0f, 0.0f);
    const auto left = spreadLevels (0.0f), right = spreadLevels (1.7f);

    for (auto _ : state)
    {
        view.pushSpectrum (left, right);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaterfallPushSpectrum)->Unit (benchmark::kMicrosecond);

// One paint of a full history at 900 x 300, linear and logarithmic axis.
static void BM_WaterfallPaint900x300 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    WaterfallComponent view;
    view.setDecibelRange (-100.0f, 0.0f);
    view.setSampleRate (48000.0);
    view.setLogScale (state.range (0) != 0);
    fillHistory (view);
    view.setSize (900, 300);

    juce::Image target (juce::Image::ARGB, 900, 300, true);

    for (auto _ : state)
    {
        juce::Graphics g (target);
        view.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaterfallPaint900x300)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
