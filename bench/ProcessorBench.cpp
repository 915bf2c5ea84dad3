#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double benchRate = 48000.0;
    constexpr int benchBlock = 512;
    constexpr double blockPeriodSeconds = benchBlock / benchRate;

    void fillSine (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 7 * c)));
    }
}

// Pass-through plus the FIFO push of a 512-frame stereo block at 48 kHz.
static void BM_ProcessBlockPassThrough (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ZorvaQuellitAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchRate, benchBlock);
    processor.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> source (2, benchBlock), block (2, benchBlock);
    fillSine (source);
    juce::MidiBuffer midi;
    float l, r;

    for (auto _ : state)
    {
        state.PauseTiming();
        block.makeCopyOf (source, true);
        while (processor.analysisFifo.popFrame (l, r)) {}
        state.ResumeTiming();

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["fractionOfBlockPeriod"] = benchmark::Counter (
        (double) state.iterations() / blockPeriodSeconds,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ProcessBlockPassThrough);

// The editor's worst tick: draining 8192 frames.
static void BM_PopFrame8192 (benchmark::State& state)
{
    AnalysisFifo fifo;
    float l, r;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < 8192; ++i)
            fifo.pushFrame ((float) i, (float) -i);
        state.ResumeTiming();

        for (int i = 0; i < 8192; ++i)
            fifo.popFrame (l, r);
        benchmark::DoNotOptimize (l);
    }
}
BENCHMARK (BM_PopFrame8192);

BENCHMARK_MAIN();
