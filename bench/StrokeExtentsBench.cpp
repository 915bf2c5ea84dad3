#include "views/CurveRenderer.h"
#include "views/StrokeExtents.h"
#include "views/ViewFrame.h"
#include "support/CurvePoints.h"
#include "support/StrokeExtentsReference.h"

#include <benchmark/benchmark.h>

#include <cstring>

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
    // polygon reference (0) or the optimised code (1).
    void traceLoop (benchmark::State& state)
    {
        constexpr int width = 900, height = 600;
        const auto& signal = signalNamed (signalNames[state.range (0)]);
        const int layer = (int) state.range (1);
        const bool optimised = state.range (2) != 0;
        state.SetLabel (std::string (signal.name) + (layer == 0 ? " glow" : " line")
                        + (optimised ? " optimised" : " reference"));

        const auto curves = curvepoints::make (curvepoints::View::oscilloscope, signal, width, height);
        std::vector<StrokeExtents::KeptPoint> kept;
        StrokeExtents::keepPoints (curves.x.data(), curves.left.data(), (int) curves.x.size(), kept);

        const int samplesPerPixel = ChannelCurveRenderer::subColumns[layer];
        const float halfWidth = 0.5f * (layer == 0 ? ViewFrame::glowThickness : ViewFrame::lineThickness);
        std::vector<float> top ((size_t) (width * samplesPerPixel)), bottom (top.size());

        for (auto _ : state)
        {
            if (optimised)
                StrokeExtents::traceStroke (kept, halfWidth, samplesPerPixel, width, top.data(), bottom.data());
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
                for (int optimised = 0; optimised < 2; ++optimised)
                    b->Args ({ s, layer, optimised });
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
