#include "views/rendering/CurveRenderer.h"
#include "views/rendering/StrokeExtents.h"
#include "views/ViewFrame.h"
#include "support/CurvePoints.h"
#include "support/StrokeExtentsReference.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
    // The oscilloscope's left curve at 900 x 600 for a signal of the table.
    const testsignals::Signal& signalNamed (const char* name)
    {
        for (const auto& signal : testsignals::table())
            if (std::strcmp (signal.name, name) == 0)
                return signal;
        return testsignals::table().front();
    }

    const char* const signalNames[] = { "noise", "sine1k", "sine15k", "square100" };

    // Times one stroke's extents over the kept points of the curve: range 0
    // the signal, range 1 the glow (0) or the line (1), range 2 the plain
    // polygon reference (0) or the optimised code on vectors of that many
    // samples (1, 4, 8).
    void traceLoop (benchmark::State& state)
    {
        constexpr int width = 900, height = 600;
        const auto& signal = signalNamed (signalNames[state.range (0)]);
        const int layer = (int) state.range (1);
        const int lanes = (int) state.range (2);

        if (lanes > StrokeExtents::widestLanes())
        {
            state.SkipWithError ("the processor lacks vectors this wide");
            return;
        }

        state.SetLabel (std::string (signal.name) + (layer == 0 ? " glow" : " line")
                        + (lanes == 0 ? " reference" : " optimised, " + std::to_string (lanes) + " lanes"));

        const auto curves = curvepoints::make (curvepoints::View::oscilloscope, signal, width, height);
        std::vector<StrokeExtents::KeptPoint> kept;
        StrokeExtents::keepPoints (curves.x.data(), curves.left.data(), (int) curves.x.size(), kept);

        const int samplesPerPixel = ChannelCurveRenderer::subColumns[layer];
        const float halfWidth = 0.5f * (layer == 0 ? CurveStroke {}.glow.thickness : CurveStroke {}.lineThickness);
        std::vector<float> top ((size_t) (width * samplesPerPixel)), bottom (top.size());

        for (auto _ : state)
        {
            if (lanes > 0)
                StrokeExtents::traceStroke (kept, halfWidth, samplesPerPixel, width, top.data(), bottom.data(), lanes);
            else
                strokereference::traceStroke (kept, halfWidth, samplesPerPixel, width, top.data(), bottom.data());

            benchmark::DoNotOptimize (top.data());
            benchmark::DoNotOptimize (bottom.data());
            benchmark::ClobberMemory();
        }
    }

    void strokesAndCode (benchmark::internal::Benchmark* b)
    {
        for (int s = 0; s < (int) std::size (signalNames); ++s)
            for (int layer = 0; layer < 2; ++layer)
                for (int lanes : { 0, 1, 4, 8 })
                    b->Args ({ s, layer, lanes });
        b->Unit (benchmark::kMicrosecond);
    }
}

// One stroke's extents for the oscilloscope's curve at 900 px, the plain
// reference and the optimised code side by side.
static void BM_TraceStroke900 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    traceLoop (state);
}
BENCHMARK (BM_TraceStroke900)->Apply (strokesAndCode);

// The points a stroke keeps from the oscilloscope's noise curve at 900 px:
// the plain reference (range 0) and the optimised code (range 1).
static void BM_KeepPoints900 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const bool optimised = state.range (0) != 0;
    state.SetLabel (optimised ? "optimised" : "reference");
    const auto curves = curvepoints::make (curvepoints::View::oscilloscope, signalNamed ("noise"), 900, 600);
    std::vector<StrokeExtents::KeptPoint> kept;

    for (auto _ : state)
    {
        if (optimised)
            StrokeExtents::keepPoints (curves.x.data(), curves.left.data(), (int) curves.x.size(), kept);
        else
            strokereference::keepPoints (curves.x.data(), curves.left.data(), (int) curves.x.size(), kept);

        benchmark::DoNotOptimize (kept.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_KeepPoints900)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
