#include "views/rendering/CurveRenderer.h"
#include "views/FrequencyView.h"
#include "views/OscilloscopeComponent.h"
#include "support/TestSignals.h"
#include "WindowContext.h"

#include <benchmark/benchmark.h>

namespace
{
    using Drawing = ChannelCurveRenderer::Drawing;

    // A paint of the view at 900 x 600 into an image through the window's
    // context, the view fed twice its ring of the signal so no zeros from
    // construction remain.
    template <typename View, typename Setup>
    void paintLoop (benchmark::State& state, Setup&& setUp)
    {
        const auto& signal = testsignals::table()[(size_t) state.range (0)];
        const auto drawing = (Drawing) state.range (1);
        const char* drawingNames[] = { " automatic", " rasterised", " stroked", " omitted" };
        state.SetLabel (std::string (signal.name) + drawingNames[(int) drawing]);

        juce::ScopedJuceInitialiser_GUI framework;
        View view;
        setUp (view);
        view.setSize (900, 600);

        const int length = 2 * OscilloscopeComponent::ringLength;
        const auto left = testsignals::generate (signal, 0, length), right = testsignals::generate (signal, 1, length);
        view.pushSamples (left.data(), right.data(), length);

        juce::Image image (juce::Image::ARGB, 900, 600, true, juce::SoftwareImageType());
        const auto context = windowContext (image);
        juce::Graphics g (*context);
        view.setCurveDrawing (drawing);

        for (auto _ : state)
        {
            view.paint (g);
            benchmark::ClobberMemory();
        }
    }

    void signalsAndDrawings (benchmark::internal::Benchmark* b)
    {
        for (int s = 0; s < (int) testsignals::table().size(); ++s)
            for (auto d : { Drawing::automatic, Drawing::rasterised, Drawing::stroked })
                b->Args ({ s, (int) d });
        b->Unit (benchmark::kMicrosecond);
    }
}

// The oscilloscope's paint for each signal of the table, rasterised and
// through the framework's stroked outlines.
static void BM_ScopePaintSignal900x600 (benchmark::State& state)
{
    paintLoop<OscilloscopeComponent> (state, [] (OscilloscopeComponent&) {});
}
BENCHMARK (BM_ScopePaintSignal900x600)->Apply (signalsAndDrawings);

// The spectrum's paint with the editor's ranges on a linear and a logarithmic axis.
static void spectrumPaint (benchmark::State& state, bool logScale)
{
    paintLoop<SpectrumComponent> (state, [logScale] (SpectrumComponent& spectrum)
    {
        spectrum.setSampleRate (48000.0);
        spectrum.setDecibelRange (-100.0f, 0.0f);
        spectrum.setFrequencyRange (20.0f, 20000.0f);
        spectrum.setLogScale (logScale);
    });
}

static void BM_SpectrumPaintSignalLinear900x600 (benchmark::State& state) { spectrumPaint (state, false); }
static void BM_SpectrumPaintSignalLog900x600 (benchmark::State& state)    { spectrumPaint (state, true); }
BENCHMARK (BM_SpectrumPaintSignalLinear900x600)->Apply (signalsAndDrawings);
BENCHMARK (BM_SpectrumPaintSignalLog900x600)->Apply (signalsAndDrawings);
