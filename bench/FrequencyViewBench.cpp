/*
 * Times the spectrum view's analysis and paint, against bare FFTW transforms and against the
 * editor's 16 ms tick. Each benchmark feeds the view the same noise-and-sine Signal. The first
 * primes the view with a full frame, then pushes one hop per iteration. It times that push by hand
 * next to two raw transforms on a plan of its own, and reports the average of each and their
 * ratio. The other two report fractionOfTick, the share of a 16 ms tick that one iteration takes.
 */
#include "views/FrequencyView.h"
#include "WindowContext.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
    // One analysis frame of samples, so a push of this many gives the view a full frame of
    // history.
    constexpr int frameSize = SpectrumComponent::fftSize;
    constexpr double tickSeconds = 0.016;

    struct Signal
    {
        std::vector<float> left, right;

        // The fixed seed gives every benchmark and run the same full-scale noise on the left; the
        // right is a half-scale sine with a period of about 203 samples (2π / 0.031).
        explicit Signal (int length) : left ((size_t) length), right ((size_t) length)
        {
            juce::Random random (42);
            for (int n = 0; n < length; ++n)
            {
                left[(size_t) n] = random.nextFloat() * 2.0f - 1.0f;
                right[(size_t) n] = 0.5f * std::sin (0.031f * (float) n);
            }
        }
    };

    using Clock = std::chrono::steady_clock;

    // Wall-clock seconds as a double, so the manual timings below can be summed and divided.
    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }
}

// One analysis frame (a 512-sample push: window, two transforms, two level
// conversions) against the bare 2048-point real transforms of both channels
// with the same plan kind the framework makes. Both run in every iteration,
// so the ratio compares like with like.
static void BM_SpectrumFrameVsBareTransforms (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    SpectrumComponent spectrum;
    const Signal signal (frameSize);
    // Priming outside the loop means the timed pushes start from a filled frame rather than from
    // the zeros of construction.
    spectrum.pushSamples (signal.left.data(), signal.right.data(), frameSize);

    std::vector<float> inLeft (signal.left), inRight (signal.right);
    // A real transform of n points yields n / 2 + 1 complex bins, e.g. 1025 for 2048.
    auto* out = fftwf_alloc_complex (frameSize / 2 + 1);
    // FFTW_ESTIMATE plans without trial runs; FFTW_UNALIGNED lets the new-array execute below run
    // on vector storage of any alignment.
    auto plan = fftwf_plan_dft_r2c_1d (frameSize, inLeft.data(), out, FFTW_ESTIMATE | FFTW_UNALIGNED);

    double frameSeconds = 0.0, bareSeconds = 0.0;
    int offset = 0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        const bool computed = spectrum.pushSamples (signal.left.data() + offset, signal.right.data() + offset,
                                                    SpectrumComponent::hopSize);
        // Read before the bare transforms start, so the frame's time excludes them.
        const double frame = secondsSince (start);
        benchmark::DoNotOptimize (computed);

        start = Clock::now();
        fftwf_execute_dft_r2c (plan, inLeft.data(), out);
        // Both channels write into the same output; only the time matters here.
        fftwf_execute_dft_r2c (plan, inRight.data(), out);
        benchmark::DoNotOptimize (out);
        bareSeconds += secondsSince (start);

        frameSeconds += frame;
        // Manual time reports only the view's push; the bare transforms reach the output only
        // through the counters.
        state.SetIterationTime (frame);
        // The offset steps by one hop and wraps inside the signal, e.g. 0, 512, 1024, 1536, 0 for
        // a 512 hop in 2048 samples, so a read never passes the end.
        offset = (offset + SpectrumComponent::hopSize) % frameSize;
    }

    fftwf_destroy_plan (plan);
    fftwf_free (out);

    const auto n = (double) state.iterations();
    state.counters["frame_us"] = frameSeconds / n * 1e6;
    state.counters["bare_us"] = bareSeconds / n * 1e6;
    // How many times the two bare transforms one frame costs.
    state.counters["ratio"] = frameSeconds / bareSeconds;
}
BENCHMARK (BM_SpectrumFrameVsBareTransforms)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The editor's worst tick: 8192 samples, 16 frames.
static void BM_SpectrumPushSamples8192 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    SpectrumComponent spectrum;
    const Signal signal (8192);

    for (auto _ : state)
    {
        const bool computed = spectrum.pushSamples (signal.left.data(), signal.right.data(), 8192);
        benchmark::DoNotOptimize (computed);
    }

    // The rate of iterations × 0.016 s, inverted, gives the time per iteration over 16 ms, e.g.
    // 1.6 ms per push reads 0.1.
    state.counters["fractionOfTick"] = benchmark::Counter ((double) state.iterations() * tickSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SpectrumPushSamples8192)->Unit (benchmark::kMicrosecond);

// One paint at 900 x 600 with both curves, the editor's ranges; linear (0) and
// logarithmic (1) axis.
static void BM_SpectrumPaint900x600 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    SpectrumComponent spectrum;
    spectrum.setSampleRate (48000.0);
    spectrum.setDecibelRange (-100.0f, 0.0f);
    spectrum.setFrequencyRange (20.0f, 20000.0f);
    spectrum.setLogScale (state.range (0) != 0);
    spectrum.setSize (900, 600);

    const Signal signal (frameSize);
    spectrum.pushSamples (signal.left.data(), signal.right.data(), frameSize);

    juce::Image target (juce::Image::ARGB, 900, 600, true);

    for (auto _ : state)
    {
        // The context and Graphics are rebuilt on each iteration, so their setup counts in the
        // paint's time.
        const auto context = windowContext (target);
        juce::Graphics g (*context);
        spectrum.paint (g);
        benchmark::ClobberMemory();
    }

    state.counters["fractionOfTick"] = benchmark::Counter ((double) state.iterations() * tickSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SpectrumPaint900x600)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
