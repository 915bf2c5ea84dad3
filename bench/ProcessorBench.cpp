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

    void reportShareOfBlockPeriod (benchmark::State& state)
    {
        // Elapsed time over (iterations x block period), in percent.
        state.counters["percentOfBlockPeriod"] = benchmark::Counter (
            (double) state.iterations() * blockPeriodSeconds / 100.0,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// Pass-through plus the FIFO push of a 512-frame stereo block at 48 kHz.
// Arg 0: an editor keeps the ring nearly empty. Arg 1: no editor, the ring is
// full and every push drops the oldest frame.
static void BM_ProcessBlockPassThrough (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ZorvaQuellitAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchRate, benchBlock);
    processor.prepareToPlay (benchRate, benchBlock);

    const bool ringFull = state.range (0) == 1;
    juce::AudioBuffer<float> block (2, benchBlock);
    fillSine (block); // pass-through leaves it unchanged, so it is reused
    juce::MidiBuffer midi;
    float l, r;

    if (ringFull)
        for (int i = 0; i < 200; ++i)
            processor.processBlock (block, midi);

    for (auto _ : state)
    {
        if (! ringFull && processor.analysisFifo.fifoNumReady.load() > 32768)
        {
            state.PauseTiming();
            while (processor.analysisFifo.popFrame (l, r)) {}
            state.ResumeTiming();
        }

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportShareOfBlockPeriod (state);
}
BENCHMARK (BM_ProcessBlockPassThrough)->Arg (0)->Arg (1);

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
