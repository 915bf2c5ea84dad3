#include "views/WaterfallComponent.h"
#include "WindowContext.h"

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

// One paint of a full history at 900 x 300, linear and logarithmic axis,
// with nothing new since the last paint.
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
        const auto context = windowContext (target);
        juce::Graphics g (*context);
        view.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaterfallPaint900x300)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// What the running program does while a signal plays: one new row, then a
// paint, at the sonogram's size in the default window (620 x 206) and in the
// largest (1270 x 340), and in the largest alone (1270 x 1096). With a third
// argument of 1 the frequency range changes before every paint, so the whole
// picture is built afresh.
static void BM_WaterfallRowAndPaint (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);
    const bool rebuild = state.range (2) != 0;

    juce::ScopedJuceInitialiser_GUI framework;
    WaterfallComponent view;
    view.setDecibelRange (-100.0f, 0.0f);
    view.setSampleRate (48000.0);
    fillHistory (view);
    view.setSize (width, height);

    const auto left = spreadLevels (0.3f), right = spreadLevels (2.1f);
    juce::Image target (juce::Image::ARGB, width, height, true);
    bool wide = false;

    for (auto _ : state)
    {
        if (rebuild)
            view.setFrequencyRange (20.0f, (wide = ! wide) ? 20000.0f : 19000.0f);

        view.pushSpectrum (left, right);
        const auto context = windowContext (target);
        juce::Graphics g (*context);
        view.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaterfallRowAndPaint)
    ->Args ({ 620, 206, 0 })->Args ({ 1270, 340, 0 })->Args ({ 1270, 1096, 0 })
    ->Args ({ 620, 206, 1 })->Args ({ 1270, 340, 1 })
    ->Unit (benchmark::kMillisecond);
