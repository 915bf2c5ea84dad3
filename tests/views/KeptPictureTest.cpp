// The oscilloscope and the spectrum keep their background and last picture
// between paints; whatever happened in between, a paint must show what a
// view that never painted before shows in the same state.
#include "views/rendering/CurveRenderer.h"
#include "views/FrequencyView.h"
#include "views/rendering/OpaqueImageRenderer.h"
#include "views/OscilloscopeComponent.h"
#include "ViewTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using Drawing = ChannelCurveRenderer::Drawing;

    const testsignals::Signal& signalNamed (const std::string& name)
    {
        for (const auto& signal : testsignals::table())
            if (name == signal.name)
                return signal;

        throw std::invalid_argument (name);
    }

    template <typename View>
    void push (View& view, const char* signalName)
    {
        const auto& signal = signalNamed (signalName);
        const int length = 2 * OscilloscopeComponent::ringLength;
        const auto left = testsignals::generate (signal, 0, length), right = testsignals::generate (signal, 1, length);
        view.pushSamples (left.data(), right.data(), length);
    }

    template <typename View>
    struct Step
    {
        std::string what;
        std::function<void (View&)> apply;
    };

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight() + 1;

        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    }

    // The window's renderer, which the views write into straight where the
    // clip allows.
    juce::Image renderThroughWindow (juce::Component& component, juce::Rectangle<int> hole = {})
    {
        auto image = viewtest::makeImage (component.getWidth(), component.getHeight());
        OpaqueImageRenderer renderer (image, {}, image.getBounds());
        juce::Graphics g (renderer);

        if (! hole.isEmpty())
            g.excludeClipRegion (hole);

        component.paintEntireComponent (g, false);
        return image;
    }

    // How the view that paints all along is painted: as the tests' own
    // images are, into a window, or by turns, with paints under a clip
    // between (which keep the view's own picture) so that each step changes
    // how the last picture was made.
    enum class Painting { plain, window, byTurns };

    // After every step the view that painted all along and a new one that
    // went through the same steps without painting show the same pixels.
    template <typename View>
    void expectSameAsFresh (const std::vector<Step<View>>& steps, const std::function<void (View&)>& setUp)
    {
        for (auto painting : { Painting::plain, Painting::window, Painting::byTurns })
        for (auto drawing : { Drawing::automatic, Drawing::rasterised })
        {
            SCOPED_TRACE (painting == Painting::plain ? "plain" : painting == Painting::window ? "window" : "by turns");
            SCOPED_TRACE (drawing == Drawing::automatic ? "automatic" : "rasterised");
            viewtest::ThemeGuard guard;

            View kept;
            setUp (kept);
            kept.setCurveDrawing (drawing);

            for (size_t i = 0; i < steps.size(); ++i)
            {
                SCOPED_TRACE ("after " + steps[i].what);
                steps[i].apply (kept);

                View fresh;
                setUp (fresh);
                fresh.setCurveDrawing (drawing);
                const bool wasLight = lightTheme;
                lightTheme = false;
                for (size_t k = 0; k <= i; ++k)
                    steps[k].apply (fresh);
                lightTheme = wasLight;

                juce::Image shown;

                if (painting == Painting::plain || (painting == Painting::byTurns && i % 2 == 1))
                {
                    shown = viewtest::render (kept);
                }
                else
                {
                    if (painting == Painting::byTurns)
                        renderThroughWindow (kept, { 40, 30, 17, 9 });

                    shown = renderThroughWindow (kept);
                }

                EXPECT_EQ (differingPixels (shown, viewtest::render (fresh)), 0);
            }
        }
    }

    template <typename View>
    Step<View> pushing (const char* signalName)
    {
        return { std::string ("pushing ") + signalName, [signalName] (View& view) { push (view, signalName); } };
    }

    template <typename View>
    Step<View> theme (bool light)
    {
        return { light ? "the light theme" : "the dark theme", [light] (View&) { lightTheme = light; } };
    }

    template <typename View>
    Step<View> resizing (int width, int height)
    {
        return { "resizing to " + std::to_string (width) + " x " + std::to_string (height),
                 [width, height] (View& view) { view.setSize (width, height); } };
    }
}

TEST (KeptPicture, OscilloscopeShowsNothingOfEarlierPaints)
{
    using V = OscilloscopeComponent;
    expectSameAsFresh<V> ({ pushing<V> ("noise"), pushing<V> ("sine1k"), pushing<V> ("silence"), pushing<V> ("noise"),
                            pushing<V> ("impulse"), theme<V> (true), pushing<V> ("sine5k"), pushing<V> ("noiseMinus40dB"),
                            theme<V> (false), resizing<V> (379, 379), pushing<V> ("square100"), pushing<V> ("nonFinite"),
                            resizing<V> (640, 200), pushing<V> ("noise") },
                          [] (V& view) { view.setSize (900, 600); });
}

TEST (KeptPicture, SpectrumShowsNothingOfEarlierPaintsOrRanges)
{
    using V = SpectrumComponent;
    const auto ranges = [] (float minDb, float maxDb, float minHz, float maxHz)
    {
        return Step<V> { "ranges", [=] (V& view)
        {
            view.setDecibelRange (minDb, maxDb);
            view.setFrequencyRange (minHz, maxHz);
        } };
    };
    const Step<V> logScale { "the log scale", [] (V& view) { view.setLogScale (true); } };
    const Step<V> otherRate { "another sample rate", [] (V& view) { view.setSampleRate (96000.0); } };

    expectSameAsFresh<V> ({ pushing<V> ("noise"), ranges (-60.0f, 0.0f, 20.0f, 20000.0f), pushing<V> ("square100"),
                            logScale, pushing<V> ("sine1k"), theme<V> (true), pushing<V> ("saw100"),
                            ranges (-100.0f, -12.0f, 100.0f, 5000.0f), otherRate, pushing<V> ("noise"), theme<V> (false),
                            resizing<V> (379, 379), pushing<V> ("silence"), pushing<V> ("noise") },
                          [] (V& view)
                          {
                              view.setSampleRate (48000.0);
                              view.setDecibelRange (-100.0f, 0.0f);
                              view.setFrequencyRange (20.0f, 20000.0f);
                              view.setSize (900, 600);
                          });
}

// The curves are blended over the kept background without reading it back
// where a strip's row is one colour: at the core of a flat line the pixel
// must be the literal background there with the layers over it, on a plain
// column and on a grid column, in both palettes.
TEST (KeptPicture, CurvesLieOverTheBackgroundUnderThem)
{
    struct Place
    {
        int column, row, lineLevel;   // the line's coverage there, of 255
    };

    // A left channel at +1 lies at y = 30 of 600: its glow covers rows 28 to
    // 31 wholly, its line rows 29 and 30 by three quarters each.
    const Place places[] = { { 420, 28, 0 }, { 420, 30, 191 }, { 450, 28, 0 }, { 450, 30, 191 } };

    for (bool light : { false, true })
    {
        viewtest::ThemeGuard guard;
        lightTheme = light;

        OscilloscopeComponent scope;
        scope.setSize (900, 600);
        const std::vector<float> left ((size_t) OscilloscopeComponent::ringLength, 1.0f);
        const std::vector<float> right ((size_t) OscilloscopeComponent::ringLength, -1.0f);
        scope.pushSamples (left.data(), right.data(), OscilloscopeComponent::ringLength);

        scope.setCurveDrawing (Drawing::omitted);
        const auto bare = viewtest::render (scope);
        scope.setCurveDrawing (Drawing::rasterised);
        const auto drawn = viewtest::render (scope);

        const auto cyan = juce::Colour (0xff00e5ffu);

        for (const auto& place : places)
        {
            SCOPED_TRACE ("column " + std::to_string (place.column) + ", row " + std::to_string (place.row)
                          + (light ? ", light" : ", dark"));
            juce::PixelARGB layers (0, 0, 0, 0);
            layers.blend (cyan.withAlpha ((juce::uint8) 0x26).getPixelARGB());

            if (place.lineLevel > 0)
                layers.blend (cyan.withAlpha ((juce::uint8) 0xe6).getPixelARGB(), (juce::uint32) place.lineLevel);

            auto expected = bare.getPixelAt (place.column, place.row).getPixelARGB();
            expected.blend (layers);
            EXPECT_EQ (drawn.getPixelAt (place.column, place.row).getARGB(), juce::Colour (expected).getARGB());
        }
    }
}
