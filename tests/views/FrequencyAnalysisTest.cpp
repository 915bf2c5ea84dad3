/*
 * Tests the spectrum analyser's numbers: its constants, the window it applies, when a push
 * computes a frame and repaints, its decibel levels against direct transforms, and how its setters
 * store values. Helpers feed the same samples to both channels, build sines in cycles per
 * 2048-sample frame so that a whole count sits on a bin centre, and turn levels back into
 * amplitudes. A level is the bin magnitude times 2 / (2048 * 0.35875), the window's coherent gain,
 * in decibels with a floor of -180 dB; the reference computations below rebuild exactly that.
 */
#include "views/FrequencyView.h"
#include "ViewTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace
{
    constexpr int frameSize = SpectrumComponent::fftSize;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Returns whether the push computed a frame; the length comes from left, so right must be at
    // least as long.
    bool push (SpectrumComponent& spectrum, const std::vector<float>& left, const std::vector<float>& right)
    {
        return spectrum.pushSamples (left.data(), right.data(), (int) left.size());
    }

    bool push (SpectrumComponent& spectrum, const std::vector<float>& both)
    {
        return push (spectrum, both, both);
    }

    // A whole cyclesPerFrame puts the tone on the centre of that bin, for example 64 gives a
    // period of 2048 / 64 = 32 samples.
    std::vector<float> sine (double cyclesPerFrame, int length, float amplitude = 1.0f)
    {
        std::vector<float> s ((size_t) length);
        for (int n = 0; n < length; ++n)
            s[(size_t) n] = amplitude * (float) std::sin (twoPi * cyclesPerFrame * n / frameSize);
        return s;
    }

    // The magnitude a level stands for, in amplitude units.
    double amplitudeOf (float decibels) { return std::pow (10.0, decibels / 20.0); }

    // With an impulse of 1.0 at frame position k every bin's magnitude is the
    // window's entry k, so a level reads the window back.
    double windowEntryViaImpulse (int k)
    {
        SpectrumComponent spectrum;
        std::vector<float> samples ((size_t) frameSize, 0.0f);
        samples[(size_t) k] = 1.0f;
        EXPECT_TRUE (push (spectrum, samples));
        // Bins 0 and 517 must agree, showing the impulse's spectrum is flat before one bin is read
        // as the window entry.
        EXPECT_FLOAT_EQ (spectrum.getLeftDecibels()[0], spectrum.getLeftDecibels()[517]);
        // Dividing by the analyser's scale 2 / (2048 * 0.35875) undoes its normalisation and
        // leaves the bare magnitude.
        return amplitudeOf (spectrum.getLeftDecibels()[0]) / (2.0 / (2048.0 * 0.35875));
    }

    // Exact equality: the floor must be -180 itself, and ASSERT stops at the first differing bin.
    void expectAllExactly (const std::vector<float>& levels, float value)
    {
        ASSERT_EQ (levels.size(), (size_t) SpectrumComponent::numBins);
        for (size_t k = 0; k < levels.size(); ++k)
            ASSERT_EQ (levels[k], value) << "bin " << k;
    }
}

// 2^11 = 2048 samples per frame, a hop of a quarter frame, and 2048 / 2 + 1 = 1025 bins; a fresh
// view reads the floor.
TEST (SpectrumAnalysis, ConstantsAndInitialLevels)
{
    EXPECT_EQ (SpectrumComponent::fftOrder, 11);
    EXPECT_EQ (SpectrumComponent::fftSize, 2048);
    EXPECT_EQ (SpectrumComponent::hopSize, 512);
    EXPECT_EQ (SpectrumComponent::numBins, 1025);

    SpectrumComponent spectrum;
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);
}

// The four coefficients sum to 0.00006 at the ends; with t = n / 2047 the window is symmetric
// about 1023.5, so 1023 and 1024 are the twin peak.
TEST (SpectrumAnalysis, WindowIsTheSymmetricBlackmanHarris)
{
    // Ends, the twin peak and the rise between them.
    EXPECT_NEAR (windowEntryViaImpulse (0), 0.00006, 1e-8);
    EXPECT_NEAR (windowEntryViaImpulse (2047), 0.00006, 1e-8);
    EXPECT_NEAR (windowEntryViaImpulse (1023), 0.9999986, 2e-6);
    EXPECT_NEAR (windowEntryViaImpulse (1024), 0.9999986, 2e-6);
    EXPECT_LT (windowEntryViaImpulse (1022), windowEntryViaImpulse (1023));

    for (int k : { 1, 100, 511, 700, 1000 })
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (windowEntryViaImpulse (k), windowEntryViaImpulse (2047 - k), 1e-6 * windowEntryViaImpulse (k));
    }

    // A constant 1.0 reads the window's sum back at bin 0.
    SpectrumComponent spectrum;
    push (spectrum, std::vector<float> ((size_t) frameSize, 1.0f));
    // Bin 0 of a constant 1.0 is the window's sum, about 734.36, which the scale turns into 20
    // log10 (734.36 * 2 / 734.72), about 6.02 dB.
    EXPECT_NEAR (amplitudeOf (spectrum.getLeftDecibels()[0]) * 2048.0 * 0.35875 / 2.0, 734.36, 0.01);
}

// A frame is computed whenever the running sample count crosses a multiple of 512, so "1023 leaves
// 511" computes at 512, then the next single sample reaches 1024; a call crossing several
// boundaries still computes and repaints once.
TEST (SpectrumAnalysis, FramesFollowTheHopCounterAcrossCalls)
{
    struct Call { int count; bool computes; };
    struct Case { const char* name; std::vector<Call> calls; };

    // In "odd sizes", 300 + 300 crosses 512 leaving 88, 423 more reaches 511, 1 more computes,
    // 2047 crosses once leaving 511, and the last sample computes again.
    const Case cases[] = {
        { "511 then 1", { { 511, false }, { 1, true } } },
        { "256 + 256", { { 256, false }, { 256, true } } },
        { "1023 leaves 511", { { 1023, true }, { 1, true }, { 511, false }, { 1, true } } },
        { "8192 leaves 0", { { 8192, true }, { 511, false }, { 1, true } } },
        { "empty and negative", { { 0, false }, { -5, false }, { 511, false }, { 0, false }, { 1, true } } },
        { "odd sizes", { { 300, false }, { 300, true }, { 423, false }, { 1, true }, { 2047, true }, { 1, true } } },
    };

    // Noise, so that every frame has levels of its own and so a picture to show.
    std::vector<float> samples (8192);
    juce::Random random (5);
    for (auto& v : samples)
        v = random.nextFloat() - 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumComponent spectrum;
        auto& repaints = viewtest::RepaintCounter::attachTo (spectrum);

        for (const auto& call : c.calls)
        {
            SCOPED_TRACE (call.count);
            // The count is taken per call so each call's own repaints are checked.
            const int before = repaints.wholeComponent;
            EXPECT_EQ (spectrum.pushSamples (samples.data(), samples.data(), call.count), call.computes);
            EXPECT_EQ (repaints.wholeComponent - before, call.computes ? 1 : 0) << "one repaint per computing call";
        }
    }
}

TEST (SpectrumAnalysis, SilenceReadsExactlyMinus180)
{
    SpectrumComponent spectrum;
    // 512 samples complete one hop, so a frame is computed from a ring still all zero.
    ASSERT_TRUE (push (spectrum, std::vector<float> (512, 0.0f)));
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);

    // A full ring of silence after a signal drops back to the floor as well.
    push (spectrum, sine (10.0, 4096));
    // 2048 zeros replace the whole frame, so nothing of the sine remains.
    ASSERT_TRUE (push (spectrum, std::vector<float> (frameSize, 0.0f)));
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);
}

TEST (SpectrumAnalysis, OnBinSineAndConstantReadTheirLevels)
{
    // Bins from 3 to 1021 leave room for both neighbours and for a bin four away on one side.
    for (int bin : { 3, 4, 100, 511, 1000, 1021 })
    {
        SCOPED_TRACE (bin);
        SpectrumComponent spectrum;
        ASSERT_TRUE (push (spectrum, sine (bin, 2 * frameSize)));

        for (const auto* levels : { &spectrum.getLeftDecibels(), &spectrum.getRightDecibels() })
        {
            const auto& l = *levels;
            EXPECT_NEAR (l[(size_t) bin], -0.004f, 0.01f);
            // The neighbours of a bin-centred tone read the window's response one bin off, about
            // -3.34 dB.
            EXPECT_NEAR (l[(size_t) bin - 1], -3.34f, 0.02f);
            EXPECT_NEAR (l[(size_t) bin + 1], -3.34f, 0.02f);
            // Four bins away the window's side lobes are far down.
            const int far = bin + 4 < SpectrumComponent::numBins ? bin + 4 : bin - 4;
            EXPECT_LT (l[(size_t) far], -90.0f);
        }
    }

    SpectrumComponent spectrum;
    push (spectrum, std::vector<float> ((size_t) frameSize, 1.0f));
    // Bin 0 gets the full sum rather than the half a sine puts in each of its two bins, so the
    // scale's factor of 2 doubles it: +6.02 dB.
    EXPECT_NEAR (spectrum.getLeftDecibels()[0], 6.02f, 0.01f);
}

TEST (SpectrumAnalysis, ChannelsAreIndependent)
{
    SpectrumComponent spectrum;
    // Amplitude 0.5 reads 20 log10 0.5, about -6.02 dB, at bin 64.
    const auto tone = sine (64.0, frameSize, 0.5f);
    const std::vector<float> silence (tone.size(), 0.0f);

    // One full frame per push, so the second push replaces everything the first left in the rings.
    ASSERT_TRUE (push (spectrum, tone, silence));
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);
    EXPECT_NEAR (spectrum.getLeftDecibels()[64], -6.03f, 0.02f);

    ASSERT_TRUE (push (spectrum, silence, tone));
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    EXPECT_NEAR (spectrum.getRightDecibels()[64], -6.03f, 0.02f);
}

// Odd call sizes wrap the ring at odd places; the levels must be those of the
// 2048 samples that end at the last hop boundary, against a direct transform.
TEST (SpectrumAnalysis, LevelsMatchADirectTransformOfTheLastFrame)
{
    juce::Random random (1234);
    const int total = 7000; // the last boundary is 6656, so 344 samples lie beyond it
    std::vector<float> left ((size_t) total), right ((size_t) total);
    for (int n = 0; n < total; ++n)
    {
        left[(size_t) n] = random.nextFloat() * 2.0f - 1.0f;
        right[(size_t) n] = 0.3f * (float) std::sin (0.37 * n) + 0.01f * random.nextFloat();
    }

    SpectrumComponent spectrum;
    int offset = 0;
    for (int size : { 700, 13, 2000, 1, 385, 1901 })
    {
        spectrum.pushSamples (left.data() + offset, right.data() + offset, size);
        offset += size;
    }
    ASSERT_TRUE (spectrum.pushSamples (left.data() + offset, right.data() + offset, total - offset));

    // 7000 / 512 * 512 = 13 * 512 = 6656, the end of the last computed frame.
    const int frameEnd = total / 512 * 512;

    std::vector<double> window ((size_t) frameSize);
    std::vector<std::complex<double>> twiddle ((size_t) frameSize);
    for (int n = 0; n < frameSize; ++n)
    {
        // Dividing by 2047 rather than 2048 gives the symmetric form of the window.
        const double t = n / 2047.0;
        window[(size_t) n] = 0.35875 - 0.48829 * std::cos (twoPi * t) + 0.14128 * std::cos (2 * twoPi * t)
                             - 0.01168 * std::cos (3 * twoPi * t);
        twiddle[(size_t) n] = std::polar (1.0, -twoPi * n / frameSize);
    }

    for (const auto& [samples, levels] : { std::pair { &left, &spectrum.getLeftDecibels() }, { &right, &spectrum.getRightDecibels() } })
    {
        std::vector<double> reference ((size_t) SpectrumComponent::numBins);
        for (int k = 0; k < SpectrumComponent::numBins; ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < frameSize; ++n)
                sum += (*samples)[(size_t) (frameEnd - frameSize + n)] * window[(size_t) n] * twiddle[(size_t) (k * n % frameSize)];
            // The same scale as the analyser's, so reference and level are in the same units.
            reference[(size_t) k] = std::abs (sum) * 2.0 / (2048.0 * 0.35875);
        }

        const double largest = *std::max_element (reference.begin(), reference.end());
        for (int k = 0; k < SpectrumComponent::numBins; ++k)
            ASSERT_NEAR (amplitudeOf ((*levels)[(size_t) k]), reference[(size_t) k], 1e-5 * largest) << "bin " << k;
    }
}

TEST (SpectrumAnalysis, ClearReturnsToTheFreshState)
{
    SpectrumComponent spectrum;
    spectrum.setDecibelRange (-100.0f, 0.0f);
    push (spectrum, sine (50.0, 3000));
    // Above -1 dB at bin 50 shows the sine was analysed before the clear.
    ASSERT_GT (spectrum.getLeftDecibels()[50], -1.0f);

    auto& repaints = viewtest::RepaintCounter::attachTo (spectrum);
    spectrum.clear();
    EXPECT_EQ (repaints.wholeComponent, 1);
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);

    // The hop counter restarted, and the old signal left the rings.
    EXPECT_FALSE (push (spectrum, std::vector<float> (511, 0.0f)));
    EXPECT_TRUE (push (spectrum, std::vector<float> (1, 0.0f)));
    expectAllExactly (spectrum.getLeftDecibels(), -180.0f);
    expectAllExactly (spectrum.getRightDecibels(), -180.0f);

    // Settings survive: the level range still maps -50 to mid-height.
    EXPECT_FLOAT_EQ (spectrum.decibelsToY (-50.0f, 100.0f), 50.0f);
}

// Each setter repaints once when its value changes and not when it is set again; a NaN set twice
// counts as unchanged.
TEST (SpectrumAnalysis, SettersStoreAnythingAndRepaintOnChange)
{
    SpectrumComponent spectrum;
    auto& repaints = viewtest::RepaintCounter::attachTo (spectrum);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Call
    {
        const char* what;
        std::function<void()> call;
        int repaints;
    };

    const Call calls[] = {
        { "rate", [&] { spectrum.setSampleRate (48000.0); }, 1 },
        { "same rate", [&] { spectrum.setSampleRate (48000.0); }, 0 },
        { "inverted frequency range", [&] { spectrum.setFrequencyRange (1000.0f, 100.0f); }, 1 },
        { "same frequency range", [&] { spectrum.setFrequencyRange (1000.0f, 100.0f); }, 0 },
        { "new minimum only", [&] { spectrum.setFrequencyRange (999.0f, 100.0f); }, 1 },
        { "empty level range", [&] { spectrum.setDecibelRange (0.0f, 0.0f); }, 1 },
        { "new maximum only", [&] { spectrum.setDecibelRange (0.0f, 1.0f); }, 1 },
        { "a NaN level end", [&] { spectrum.setDecibelRange (nan, 1.0f); }, 1 },
        { "the same NaN again", [&] { spectrum.setDecibelRange (nan, 1.0f); }, 0 },
        { "log axis", [&] { spectrum.setLogScale (true); }, 1 },
        { "log axis again", [&] { spectrum.setLogScale (true); }, 0 },
    };

    for (const auto& c : calls)
    {
        SCOPED_TRACE (c.what);
        const int before = repaints.wholeComponent;
        c.call();
        EXPECT_EQ (repaints.wholeComponent - before, c.repaints);
    }

    // Stored as given, unordered.
    EXPECT_FLOAT_EQ (spectrum.binToFrequency (1024), 24000.0f);
    spectrum.setLogScale (false);
    spectrum.setFrequencyRange (0.0f, 100.0f);
    // On the linear axis from 0 to 100 Hz, 50 Hz lies halfway across a width of 10.
    EXPECT_FLOAT_EQ (spectrum.frequencyToX (50.0f, 10.0f), 5.0f);
    spectrum.setDecibelRange (-10.0f, 10.0f);
    // The range's maximum is at the top: (10 - 5) / 20 * 100 = 25.
    EXPECT_FLOAT_EQ (spectrum.decibelsToY (5.0f, 100.0f), 25.0f);
}

TEST (SpectrumAnalysis, BinToFrequency)
{
    struct Case { double rate; int bin; float hz; };
    // Frequency is bin * rate / 2048: 44100 / 2048 = 21.533203, 96000 * 512 / 2048 = 24000, and a
    // rate of 0 gives 0 for any bin.
    const Case cases[] = { { 44100.0, 1, 21.533203f }, { 48000.0, 1024, 24000.0f }, { 44100.0, 1024, 22050.0f },
                           { 44100.0, 0, 0.0f },       { 0.0, 700, 0.0f },          { 96000.0, 512, 24000.0f } };

    SpectrumComponent spectrum;
    EXPECT_FLOAT_EQ (spectrum.binToFrequency (1), 21.533203f) << "44100 Hz by default";

    for (const auto& c : cases)
    {
        spectrum.setSampleRate (c.rate);
        EXPECT_FLOAT_EQ (spectrum.binToFrequency (c.bin), c.hz) << c.rate << " Hz, bin " << c.bin;
    }
}

// Non-finite samples must not break the analysis or the drawing.
TEST (SpectrumAnalysis, NonFiniteSamplesKeepTheCurvesFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    for (float bad : { nan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        SpectrumComponent spectrum;
        spectrum.setSize (300, 200);
        std::vector<float> samples (frameSize, 0.1f);
        // The bad sample lies inside the frame that is computed.
        samples[1000] = bad;
        ASSERT_TRUE (push (spectrum, samples));

        for (const auto* levels : { &spectrum.getLeftDecibels(), &spectrum.getRightDecibels() })
        {
            // The curve must stay inside the component's 200-pixel height whatever the levels
            // hold.
            const auto bounds = spectrum.createCurve (*levels, 300.0f, 200.0f).getBounds();
            EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getBottom()));
            EXPECT_GE (bounds.getY(), 0.0f);
            EXPECT_LE (bounds.getBottom(), 200.0f);
        }

        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        spectrum.paintEntireComponent (g, false);
    }
}

// Frames whose levels equal those already shown draw the same picture, so
// they ask for no repaint; the call still reports the frame.
TEST (SpectrumAnalysis, FramesWithUnchangedLevelsDoNotRepaint)
{
    SpectrumComponent spectrum;
    auto& repaints = viewtest::RepaintCounter::attachTo (spectrum);

    // Silence yields the fresh view's -180 everywhere, so the levels are unchanged.
    EXPECT_TRUE (push (spectrum, std::vector<float> (2048, 0.0f)));
    EXPECT_EQ (repaints.wholeComponent, 0) << "silence shows the levels of a fresh view";

    // A bin-centred sine of 64 periods per 2048 samples repeats every 512.
    const auto tone = sine (64.0, 4096);
    EXPECT_TRUE (push (spectrum, tone));
    EXPECT_EQ (repaints.wholeComponent, 1);
    // The tone's 32-sample period divides 512, so the frame computed a hop later is identical and
    // asks for no repaint.
    EXPECT_TRUE (push (spectrum, tone));
    EXPECT_EQ (repaints.wholeComponent, 1) << "the same levels again";

    spectrum.clear();
    EXPECT_EQ (repaints.wholeComponent, 2);
    // The levels are already at the floor, so the second clear changes nothing.
    spectrum.clear();
    EXPECT_EQ (repaints.wholeComponent, 2) << "cleared twice";
}

// The levels against the plain computation (full magnitude transform, scalar
// 20 log10 with the floor) for every signal of the shared table, both channels.
TEST (SpectrumAnalysis, LevelsMatchThePlainComputationWithin0001dB)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    juce::dsp::FFT fft (SpectrumComponent::fftOrder);

    struct Input
    {
        std::string name;
        std::vector<float> left, right;
    };

    std::vector<Input> inputs;
    for (const auto& signal : testsignals::table())
        inputs.push_back ({ signal.name, testsignals::generate (signal, 0, 2 * frameSize),
                            testsignals::generate (signal, 1, 2 * frameSize) });

    // One infinite sample makes bins whose parts are an infinity and a NaN;
    // a huge finite one makes parts whose squares overflow a float.
    std::vector<float> spike ((size_t) (2 * frameSize), 0.0f), huge = spike;
    spike[(size_t) frameSize + 1000] = std::numeric_limits<float>::infinity();
    huge[(size_t) frameSize + 1000] = 1.0e30f;
    // Left gets the infinite spike and right the huge finite one.
    inputs.push_back ({ "one infinite sample", spike, huge });

    for (const auto& [name, left, right] : inputs)
    {
        SCOPED_TRACE (name);
        SpectrumComponent spectrum;
        ASSERT_TRUE (push (spectrum, left, right));

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& input = channel == 0 ? left : right;
            // Twice the frame size, as the frequency-only transform works in place on that much
            // room.
            std::vector<float> data ((size_t) frameSize * 2, 0.0f);
            for (int i = 0; i < frameSize; ++i)
            {
                const double t = i / (double) (frameSize - 1);
                const auto w = (float) (0.35875 - 0.48829 * std::cos (t * (2.0 * pi)) + 0.14128 * std::cos (t * (4.0 * pi))
                                        - 0.01168 * std::cos (t * (6.0 * pi)));
                // The second half of the 4096 samples is the frame the single push ends on.
                data[(size_t) i] = input[(size_t) (frameSize + i)] * w;
            }
            fft.performFrequencyOnlyForwardTransform (data.data());

            const auto& levels = channel == 0 ? spectrum.getLeftDecibels() : spectrum.getRightDecibels();
            for (size_t k = 0; k < (size_t) SpectrumComponent::numBins; ++k)
            {
                // 0.0027221255 is 2 / (2048 * 0.35875); the floor 1e-9 gives -180 dB, and a NaN
                // magnitude also falls to the floor because std::max returns its first argument
                // when the comparison with a NaN is false.
                const float expected = 20.0f * std::log10 (std::max (1.0e-9f, data[k] * 0.0027221255f));
                // Only an infinite magnitude survives the max as non-finite, and the level must
                // then be that same infinity.
                if (std::isfinite (expected))
                    ASSERT_NEAR (levels[k], expected, 0.001f) << "bin " << k;
                else
                    ASSERT_EQ (levels[k], expected) << "bin " << k;
            }
        }
    }
}
