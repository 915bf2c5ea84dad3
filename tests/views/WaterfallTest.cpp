/*
 * Tests WaterfallComponent from its inputs to its pixels. mixLevels turns a left and a right level
 * into one opaque colour. pushSpectrum adds a row to a 256-row history image, newest on top, and
 * binForColumn maps view columns to bins on a linear or log axis. Repaints must happen only when
 * the picture changes. paint is drawn over a magenta parent to catch blended lines, gaps,
 * translucency, a weak title and a kept picture that differs from one built afresh. Most checks
 * read the history through getHistoryImage and compare RGB only, leaving alpha out.
 */
#include "views/FrequencyView.h"
#include "views/ViewFrame.h"
#include "views/WaterfallComponent.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
    // Sizes come from the component itself; the history test pins them at 1025 bins by 256 rows.
    constexpr int bins = WaterfallComponent::numBins;
    constexpr int rows = WaterfallComponent::historyLength;
    // Non-finite values, fed both to mixLevels and to the range and rate setters.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // The expected RGB of "left only at the top" and "right only at the top" in the mixing cases
    // equals the RGB of cyan and orange.
    const juce::Colour cyan { 0xff00e5ff };
    const juce::Colour orange { 0xffff9100 };
    // Any pixel still in this colour after painting is one the view left undrawn.
    const juce::Colour parentColour { 0xffff00ff };

    // The same level in every bin, which is the shape pushSpectrum is given throughout.
    std::vector<float> levels (float value)
    {
        return std::vector<float> ((size_t) bins, value);
    }

    juce::uint32 rgbOf (juce::Colour c)
    {
        // Masks off alpha, so an opaque pixel and a transparent one of the same colour compare
        // equal.
        return c.getARGB() & 0x00ffffffu;
    }

    juce::uint32 historyRgb (const WaterfallComponent& view, int x, int y)
    {
        // Column x is bin x and row y counts back from the newest push, which is row 0.
        return rgbOf (view.getHistoryImage().getPixelAt (x, y));
    }

    // Both channels at the level range's ends: the pixel comes out in the left or
    // right channel colour or black, easy to tell apart after painting.
    void pushCyanRow (WaterfallComponent& view)   { view.pushSpectrum (levels (0.0f), levels (-180.0f)); }
    // With the default range of -180 to 0 dB (the "same settings" repaint step expects these
    // defaults), each channel sits at the bottom or the top of the range.
    void pushOrangeRow (WaterfallComponent& view) { view.pushSpectrum (levels (-180.0f), levels (0.0f)); }

    // Paints the view over a magenta "parent" into an ARGB image of the view's size.
    juce::Image paintOverParent (WaterfallComponent& view, int width, int height)
    {
        // An Image needs positive sizes, so a zero-area case still gets a 1 x 1 image, while
        // setSize passes the true size so paint sees no area.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        g.fillAll (parentColour);
        view.setSize (width, height);
        // Calls paint directly, so only the view's own drawing reaches the image, not the
        // framework's child or cache handling.
        view.paint (g);
        return image;
    }
}

//==============================================================================
TEST (WaterfallColours, MixTheTwoChannelColoursBySquaredLevel)
{
    struct Case { const char* what; float left, right, minDb, maxDb; juce::uint32 rgb; };

    // Halfway cases show the squaring and the rounding down: -50 dB in -100..0 is 0.5 of the
    // range, squared 0.25, so blue 255 × 0.25 = 63.75 gives 0x3f and green 229 × 0.25 = 57.25
    // gives 0x39. With both channels at the top, green is 229 + 145 = 374 and is held at 255. A
    // NaN in either channel gives black even when the other is at the top.
    const Case cases[] = {
        { "left only at the top",            0.0f, -180.0f, -180.0f, 0.0f, 0x00e5ff },
        { "right only at the top",        -180.0f,    0.0f, -180.0f, 0.0f, 0xff9100 },
        { "both at the top, green clamped",   0.0f,    0.0f, -180.0f, 0.0f, 0xffffff },
        { "both at the bottom",           -180.0f, -180.0f, -180.0f, 0.0f, 0x000000 },
        { "both far below the range",     -500.0f, -900.0f, -180.0f, 0.0f, 0x000000 },
        { "above the range clamps",         40.0f, -180.0f, -180.0f, 0.0f, 0x00e5ff },
        { "left halfway",                  -50.0f, -100.0f, -100.0f, 0.0f, 0x00393f },
        { "right halfway",                -100.0f,  -50.0f, -100.0f, 0.0f, 0x3f2400 },
        { "left NaN",                          notANumber,    0.0f, -180.0f, 0.0f, 0x000000 },
        { "right NaN",                        0.0f,     notANumber, -180.0f, 0.0f, 0x000000 },
        { "left +infinity",                    inf, -180.0f, -180.0f, 0.0f, 0x00e5ff },
        { "right +infinity",               -180.0f,     inf, -180.0f, 0.0f, 0xff9100 },
        { "both -infinity",                   -inf,    -inf, -180.0f, 0.0f, 0x000000 },
        { "+infinity beside -infinity",        inf,    -inf, -180.0f, 0.0f, 0x00e5ff },
        { "empty range, level above",      -40.0f,  -60.0f,  -50.0f, -50.0f, 0x00e5ff },
        { "empty range, level on it",      -50.0f,    0.0f,  -50.0f, -50.0f, 0x000000 },
        { "range with infinite end",         0.0f,    0.0f,     -inf, 0.0f, 0x000000 },
    };

    for (const auto& c : cases)
    {
        const auto colour = WaterfallComponent::mixLevels (c.left, c.right, c.minDb, c.maxDb);
        EXPECT_EQ (rgbOf (colour), c.rgb) << c.what;
        // Alpha must be full in every case, including NaN and an empty range.
        EXPECT_EQ (colour.getAlpha(), 0xff) << c.what;
    }
}

TEST (WaterfallColours, PushedRowUsesTheLevelRangeOfItsTime)
{
    WaterfallComponent view;
    view.setDecibelRange (-100.0f, 0.0f);

    // Every bin different: left sweeps from the bottom to the top of the range.
    std::vector<float> left ((size_t) bins), right = levels (-100.0f);
    // A linear sweep: bin 0 at -100 dB and bin 1024 at 0 dB, the top of the range, hence plain
    // cyan there.
    for (int i = 0; i < bins; ++i)
        left[(size_t) i] = -100.0f + 100.0f * (float) i / (float) (bins - 1);

    view.pushSpectrum (left, right);
    // Every 64th bin is checked against mixLevels with the range that was set when the row was
    // pushed.
    for (int i = 0; i < bins; i += 64)
        EXPECT_EQ (historyRgb (view, i, 0), rgbOf (WaterfallComponent::mixLevels (left[(size_t) i], -100.0f, -100.0f, 0.0f))) << i;
    EXPECT_EQ (historyRgb (view, 1024, 0), 0x00e5ffu);

    // A new range colours later rows only.
    view.setDecibelRange (-100.0f, -50.0f);
    // -75 dB is halfway in -100..-50, so this row takes the same colour as the "left halfway"
    // case. Row 1, the earlier push, must keep the colours of the old range.
    view.pushSpectrum (levels (-75.0f), levels (-100.0f));
    EXPECT_EQ (historyRgb (view, 7, 0), 0x00393fu);
    EXPECT_EQ (historyRgb (view, 1024, 1), 0x00e5ffu);
    EXPECT_EQ (historyRgb (view, 512, 1), rgbOf (WaterfallComponent::mixLevels (left[512], -100.0f, -100.0f, 0.0f)));
}

//==============================================================================
TEST (WaterfallHistory, StartsBlackAndIsRgb)
{
    WaterfallComponent view;
    const auto& image = view.getHistoryImage();
    // The history is one pixel per bin across and one pixel per row down.
    ASSERT_EQ (image.getWidth(), 1025);
    ASSERT_EQ (image.getHeight(), 256);
    // RGB format, so the history image holds no alpha of its own.
    EXPECT_EQ (image.getFormat(), juce::Image::RGB);

    // A sparse grid; a fresh view must hold only black.
    for (int y = 0; y < rows; y += 17)
        for (int x = 0; x < bins; x += 31)
            ASSERT_EQ (historyRgb (view, x, y), 0u) << x << "," << y;
}

TEST (WaterfallHistory, KeepsTheLatest256RowsNewestOnTop)
{
    // Levels that land in the middle of a colour step, so each push k reads back
    // exactly: blue = k % 200, red = k / 200.
    auto levelFor = [] (int step) { return std::sqrt (((float) step + 0.5f) / 255.0f); };

    // With the range 0..1, the squared level (step + 0.5) / 255 scales a full channel of 255 to
    // step + 0.5, which rounds down to step. The half step keeps float error from dropping into
    // the step below.
    WaterfallComponent view;
    view.setDecibelRange (0.0f, 1.0f);

    // Recomputed through mixLevels, so the green channel, which mixes both inputs, needs no
    // separate formula.
    auto expectedRgb = [] (int k)
    {
        return juce::Colour (WaterfallComponent::mixLevels (std::sqrt (((float) (k % 200) + 0.5f) / 255.0f),
                                                            std::sqrt (((float) (k / 200) + 0.5f) / 255.0f), 0.0f, 1.0f));
    };

    for (int k = 0; k < 300; ++k)
    {
        // Left drives blue and right drives red, so push k reads back as blue k % 200 and red k /
        // 200, a distinct colour for each of the 300 pushes.
        view.pushSpectrum (levels (levelFor (k % 200)), levels (levelFor (k / 200)));

        // After three pushes: row 0 is push 2, row 2 is push 0, and row 3 onwards is still black.
        if (k == 2)
        {
            // Three pushes: the rest of the history is still black.
            EXPECT_EQ (historyRgb (view, 100, 0), rgbOf (expectedRgb (2)));
            EXPECT_EQ (historyRgb (view, 100, 2), rgbOf (expectedRgb (0)));
            EXPECT_EQ (historyRgb (view, 100, 3), 0u);
            EXPECT_EQ (historyRgb (view, 1024, 255), 0u);
        }
    }

    // Checks the encoding itself: push 299 gives blue 299 % 200 = 99 and red 299 / 200 = 1.
    ASSERT_EQ (expectedRgb (299).getBlue(), 99);
    ASSERT_EQ (expectedRgb (299).getRed(), 1);

    // Row r holds push 299 - r across all its 1025 pixels; pushes 0..43 are gone.
    for (int r = 0; r < rows; ++r)
    {
        // 300 pushes into 256 rows leave pushes 44 to 299; row r holds push 299 - r in every
        // column.
        const auto expected = rgbOf (expectedRgb (299 - r));
        for (int x = 0; x < bins; ++x)
            ASSERT_EQ (historyRgb (view, x, r), expected) << "row " << r << " column " << x;
    }
}

TEST (WaterfallHistory, ClearMakesEveryPixelBlackAgain)
{
    WaterfallComponent view;
    for (int k = 0; k < 10; ++k)
        view.pushSpectrum (levels (0.0f), levels (0.0f));
    // Both channels at the top give white, and row 9 is the first of the ten pushes.
    ASSERT_EQ (historyRgb (view, 500, 9), 0xffffffu);

    view.clear();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < bins; x += 7)
            ASSERT_EQ (historyRgb (view, x, y), 0u) << x << "," << y;

    // The history runs on after a clear.
    pushOrangeRow (view);
    // After a clear, the next push lands in row 0 and row 1 stays black.
    EXPECT_EQ (historyRgb (view, 3, 0), 0xff9100u);
    EXPECT_EQ (historyRgb (view, 3, 1), 0u);
}

// Every operation that changes the picture repaints the whole view; one
// that leaves it as it was does not.
TEST (WaterfallHistory, RepaintsWhenThePictureChangesOnly)
{
    WaterfallComponent view;
    view.setSize (300, 200);
    // Attached after setSize, so the resize's own repaint is not counted; attachTo resets both
    // counts.
    auto& repaints = viewtest::RepaintCounter::attachTo (view);
    // The bottom of the default range, so silent rows are black, the same as a fresh history.
    const std::vector<float> silence ((size_t) WaterfallComponent::numBins, -180.0f);

    struct Step
    {
        const char* what;
        // Each step runs its call the given number of times and must cause exactly that many
        // whole-view repaints.
        std::function<void()> call;
        int times, repaints;
    };

    // Cyan rows keep changing the picture until all 256 rows are cyan, so each of those 256 pushes
    // repaints; five more cyan pushes change nothing. Setters given their current values must not
    // repaint, and four setters with new values must repaint four times.
    const Step steps[] = {
        { "silence into a black history", [&] { view.pushSpectrum (silence, silence); }, 10, 0 },
        { "a cyan row, then the history filling with it", [&] { pushCyanRow (view); },
          WaterfallComponent::historyLength, WaterfallComponent::historyLength },
        { "cyan into an all-cyan history", [&] { pushCyanRow (view); }, 5, 0 },
        { "one silent row", [&] { view.pushSpectrum (silence, silence); }, 1, 1 },
        { "clear", [&] { view.clear(); }, 1, 1 },
        { "the same settings", [&] { view.setSampleRate (44100.0); view.setFrequencyRange (20.0f, 20000.0f);
                                     view.setDecibelRange (-180.0f, 0.0f); view.setLogScale (false); }, 1, 0 },
        { "new settings", [&] { view.setSampleRate (48000.0); view.setFrequencyRange (20.0f, 10000.0f);
                                view.setDecibelRange (-100.0f, 0.0f); view.setLogScale (true); }, 1, 4 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Counts only this step's repaints, since the counter runs for the whole test.
        const int before = repaints.wholeComponent;
        for (int i = 0; i < step.times; ++i)
            step.call();
        EXPECT_EQ (repaints.wholeComponent - before, step.repaints);
    }

    // Every repaint must cover the whole view; no partial area is ever marked.
    EXPECT_EQ (repaints.partial, 0);
}

//==============================================================================
TEST (WaterfallColumns, MapColumnsToBinsOnBothAxes)
{
    struct Case { const char* what; bool log; float minHz, maxHz; double rate; float width; int x; int bin; };

    // The expected bins fit frequency = minHz + (maxHz - minHz) × x / width divided by rate / 2048
    // and rounded down. For example x 999 of 1000 gives 20 + 19980 × 0.999 ≈ 19980 Hz, and 19980 /
    // 21.53 ≈ 927.9 gives bin 927. On the log axis the middle is √(20 × 20000) ≈ 632 Hz, which is
    // bin 29. Frequencies past the rate's half are held at bin 1024.
    const Case cases[] = {
        { "linear left edge",                  false, 20.0f, 20000.0f, 44100.0, 1000.0f,   0,    0 },
        { "linear second column",              false, 20.0f, 20000.0f, 44100.0, 1000.0f,   1,    1 },
        { "linear right edge below maximum",   false, 20.0f, 20000.0f, 44100.0, 1000.0f, 999,  927 },
        { "linear right edge at 48 kHz",       false, 20.0f, 20000.0f, 48000.0, 1000.0f, 999,  852 },
        { "linear middle at 96 kHz",           false, 20.0f, 20000.0f, 96000.0,  900.0f, 450,  213 },
        { "log left edge",                     true,  20.0f, 20000.0f, 44100.0, 1000.0f,   0,    0 },
        { "log middle is the geometric mean",  true,  20.0f, 20000.0f, 44100.0, 1000.0f, 500,   29 },
        { "log right edge",                    true,  20.0f, 20000.0f, 44100.0, 1000.0f, 999,  922 },
        { "log 100 Hz to 10 kHz, a quarter",   true, 100.0f, 10000.0f, 48000.0,  800.0f, 200,   13 },
        { "just below Nyquist at 32 kHz",      false, 20.0f, 22050.0f, 32000.0, 1000.0f, 725, 1023 },
        { "above Nyquist shows the last bin",  false, 20.0f, 22050.0f, 32000.0, 1000.0f, 726, 1024 },
        { "far above Nyquist",                 false, 20.0f, 22050.0f, 32000.0, 1000.0f, 999, 1024 },
        { "log above Nyquist",                 true,  20.0f, 22050.0f, 16000.0, 1000.0f, 999, 1024 },
    };

    for (const auto& c : cases)
    {
        // A new view for each case, so no case depends on the settings left by the one before.
        WaterfallComponent view;
        view.setLogScale (c.log);
        view.setFrequencyRange (c.minHz, c.maxHz);
        view.setSampleRate (c.rate);
        EXPECT_EQ (view.binForColumn (c.x, c.width), c.bin) << c.what;
    }
}

TEST (WaterfallColumns, MappingFollowsTheSettersBackAndForth)
{
    WaterfallComponent view;
    // With the defaults, 10010 Hz at a bin width of 44100 / 2048 ≈ 21.53 Hz falls in bin 464.9, so
    // 464; switching the axis back must restore it.
    EXPECT_EQ (view.binForColumn (500, 1000.0f), 464); // linear defaults: 10010 Hz
    view.setLogScale (true);
    EXPECT_EQ (view.binForColumn (500, 1000.0f), 29);
    view.setLogScale (false);
    EXPECT_EQ (view.binForColumn (500, 1000.0f), 464);
    view.setSampleRate (22050.0);
    // Halving the rate doubles the bin index: 10010 / 10.77 ≈ 929.7.
    EXPECT_EQ (view.binForColumn (500, 1000.0f), 929);
}

TEST (WaterfallColumns, EqualFrequencyEndsShowOneBinEverywhere)
{
    for (bool log : { false, true })
    {
        WaterfallComponent view;
        view.setLogScale (log);
        // A zero-width range maps every column to 1000 Hz, which is bin 46 at the default 44100
        // Hz, on either axis.
        view.setFrequencyRange (1000.0f, 1000.0f);
        for (int x = 0; x < 640; x += 13)
            EXPECT_EQ (view.binForColumn (x, 640.0f), 46) << "log " << log << " x " << x;
    }
}

TEST (WaterfallColumns, DegenerateSettingsStayWithinTheBins)
{
    // Tiny, zero, negative and non-finite sample rates and non-positive log-axis
    // minimums make the raw bin value huge or not a number.
    const double rates[] = { 44100.0, 1.0e-300, 1.0e-30, 0.0, -0.0, -44100.0,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    // Covers reversed, zero, negative, infinite and NaN frequency ends alongside the degenerate
    // rates.
    const std::pair<float, float> ranges[] = { { 20.0f, 20000.0f }, { 0.0f, 20000.0f }, { -50.0f, 20000.0f },
                                               { 20000.0f, 20.0f }, { 0.0f, 0.0f }, { 20.0f, inf }, { notANumber, 100.0f } };

    for (bool log : { false, true })
        for (double rate : rates)
            for (auto [minHz, maxHz] : ranges)
            {
                WaterfallComponent view;
                view.setLogScale (log);
                view.setSampleRate (rate);
                view.setFrequencyRange (minHz, maxHz);
                for (int x = 0; x < 300; x += 7)
                {
                    // Whatever the settings, the bin must stay inside 0..1024, so it can always
                    // index the history.
                    const int bin = view.binForColumn (x, 300.0f);
                    ASSERT_GE (bin, 0) << log << " " << rate << " " << minHz << " " << maxHz << " x " << x;
                    ASSERT_LE (bin, 1024) << log << " " << rate << " " << minHz << " " << maxHz << " x " << x;
                }
            }

    WaterfallComponent view;
    view.setSampleRate (1.0e-300);
    // A vanishing rate makes the raw bin huge, so it is held at the last bin; a negative rate
    // makes it negative, so it is held at 0.
    EXPECT_EQ (view.binForColumn (10, 300.0f), 1024);
    view.setSampleRate (-44100.0);
    EXPECT_EQ (view.binForColumn (10, 300.0f), 0);
}

//==============================================================================
TEST (WaterfallPainting, NothingAtAllWithoutArea)
{
    // Zero width, zero height or both: the view must draw nothing, so every sampled pixel keeps
    // the parent colour.
    for (auto [w, h] : { std::pair { 0, 300 }, std::pair { 300, 0 }, std::pair { 0, 0 } })
    {
        WaterfallComponent view;
        pushCyanRow (view);
        const auto image = paintOverParent (view, w, h);
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                ASSERT_EQ (image.getPixelAt (x, y), parentColour) << w << "x" << h << " at " << x << "," << y;
    }
}

TEST (WaterfallPainting, FillsTheViewWithWholeHistoryRowsNewestOnTop)
{
    // Neighbouring rows differ (orange and cyan in turn, the newest cyan), so a
    // line that blended two rows, or a band left to the parent, shows at once.
    WaterfallComponent view;
    // Even pushes orange and odd ones cyan; push 255, the newest, is cyan and push 0, the oldest,
    // is orange.
    for (int k = 0; k < rows; ++k)
        (k % 2 == 0 ? pushOrangeRow : pushCyanRow) (view);

    struct Size { int w, h; };
    // Heights below, at and just above 256 lines, with tall and wide shapes, so both shrinking and
    // stretching of the history are covered.
    const Size sizes[] = { { 620, 206 }, { 620, 626 }, { 620, 627 }, { 300, 300 }, { 300, 301 },
                           { 320, 106 }, { 1270, 1096 }, { 900, 256 }, { 900, 257 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        const auto image = paintOverParent (view, size.w, size.h);

        // The lines under the border are tinted: they count as their nearer colour.
        const auto colourOfLine = [&] (int x, int y)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The frame's border lines are tinted by its colour, so they are classed by whichever
            // row colour their red channel is nearer to; cyan has red 0 and orange red 255.
            const bool underBorder = y == 0 || y == size.h - 1 || x == 0 || x == size.w - 1;
            if (underBorder)
                return std::abs (pixel.getRed() - cyan.getRed()) < std::abs (pixel.getRed() - orange.getRed()) ? 0 : 1;
            if (rgbOf (pixel) == rgbOf (cyan))
                return 0;
            if (rgbOf (pixel) == rgbOf (orange))
                return 1;
            // Any other colour means a blended line or a parent pixel showing through.
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is neither row colour: " << pixel.toDisplayString (true);
            return -1;
        };

        // Down a column right of the title: runs of whole lines, newest on top.
        const int x = size.w - 20;
        // Twenty pixels from the right edge stays clear of the title at the top left.
        std::vector<int> runLengths;
        int previous = -1;
        for (int y = 0; y < size.h; ++y)
        {
            const auto colour = colourOfLine (x, y);
            // A new run starts each time the line colour changes, so runLengths holds one entry
            // per row shown.
            if (colour != previous)
                runLengths.push_back (0);
            ++runLengths.back();
            previous = colour;
        }

        EXPECT_EQ (colourOfLine (x, 0), 0) << "newest row on top";

        // Only when each row can have at least one line; shorter views show fewer rows than the
        // history holds.
        if (size.h >= rows)
        {
            // Every row shown, each on whole lines, spread evenly.
            ASSERT_EQ ((int) runLengths.size(), rows);
            const auto [shortest, longest] = std::minmax_element (runLengths.begin(), runLengths.end());
            // Rows share the lines evenly: 626 lines give each row 2 or 3 lines, since 626 / 256 =
            // 2 with 114 left over.
            EXPECT_EQ (*shortest, size.h / rows);
            EXPECT_LE (*longest - *shortest, 1);
            EXPECT_EQ (colourOfLine (x, size.h - 1), 1) << "oldest row at the bottom";
        }

        // Across the middle line: the image from the left edge to the right one.
        for (int across = 1; across < size.w - 1; ++across)
            ASSERT_NE (colourOfLine (across, size.h / 2), -1) << across;
    }
}

TEST (WaterfallPainting, ColumnsLieUnderTheSpectrumsFrequencies)
{
    // Checks that the waterfall and SpectrumComponent, given the same rate and axis, put the same
    // frequency at the same x.
    for (bool log : { false, true })
        for (int width : { 320, 620, 1270 })
            for (int bin : { 30, 100, 800 })
            {
                SCOPED_TRACE (juce::String (log ? "log" : "linear") + ", width " + juce::String (width) + ", bin "
                              + juce::String (bin));
                WaterfallComponent view;
                SpectrumComponent spectrum;
                for (juce::Component* c : { (juce::Component*) &view, (juce::Component*) &spectrum })
                    c->setSize (width, 206);
                view.setSampleRate (48000.0);
                spectrum.setSampleRate (48000.0);
                view.setLogScale (log);
                spectrum.setLogScale (log);

                // A few neighbouring bins lit, so that some column shows one of them.
                auto left = levels (-180.0f);
                // Bins 30, 100 and 800 keep bin ± 2 inside the vector.
                for (int b = bin - 2; b <= bin + 2; ++b)
                    left[(size_t) b] = 0.0f;
                for (int k = 0; k < rows; ++k)
                    view.pushSpectrum (left, levels (-180.0f));

                const auto image = paintOverParent (view, width, 206);
                int firstLit = -1, lastLit = -1;
                // Columns 0 and width - 1 are skipped because the border tints them.
                for (int x = 1; x < width - 1; ++x)
                    if (rgbOf (image.getPixelAt (x, 100)) == rgbOf (cyan))
                    {
                        firstLit = firstLit < 0 ? x : firstLit;
                        lastLit = x;
                    }

                ASSERT_GE (firstLit, 0);
                const auto spectrumX = spectrum.frequencyToX (spectrum.binToFrequency (bin), (float) width);
                // The spectrum's x for the bin must lie within the lit columns, with one pixel of
                // slack on the left and two on the right.
                EXPECT_GE (spectrumX, (float) firstLit - 1.0f);
                EXPECT_LE (spectrumX, (float) lastLit + 2.0f);
            }
}

TEST (WaterfallPainting, EachColumnShowsTheBinItMapsTo)
{
    for (bool log : { false, true })
    {
        WaterfallComponent view;
        view.setLogScale (log);
        view.setSampleRate (48000.0);

        // One lit bin in a black row.
        const int litBin = log ? 40 : 400;
        // One bin at the top of the range, so only the columns mapped to it come out cyan.
        auto left = levels (-180.0f);
        left[(size_t) litBin] = 0.0f;
        view.pushSpectrum (left, levels (-180.0f));

        // As tall as the history: drawn 1:1, row 1 clear of the border.
        view.pushSpectrum (left, levels (-180.0f));
        const int width = 900, height = rows;
        const auto image = paintOverParent (view, width, height);

        int litColumns = 0;
        for (int x = 1; x < width - 1; ++x)
        {
            const bool lit = rgbOf (image.getPixelAt (x, 1)) == rgbOf (cyan);
            // Lit exactly where binForColumn gives the lit bin, so each column shows its own bin
            // and no neighbour.
            EXPECT_EQ (lit, view.binForColumn (x, (float) width) == litBin) << "log " << log << " x " << x;
            litColumns += lit ? 1 : 0;
        }
        EXPECT_GT (litColumns, 0) << "log " << log;

        // Older rows are still black, not the parent.
        EXPECT_EQ (rgbOf (image.getPixelAt (450, 100)), 0u);
    }
}

TEST (WaterfallPainting, EmptyOrClearedHistoryDrawsBlackNotTheParent)
{
    const auto blackInside = [] (const juce::Image& image)
    {
        for (int y = 33; y < image.getHeight() - 1; y += 10)
            for (int x = 5; x < image.getWidth() - 1; x += 10)
                if (rgbOf (image.getPixelAt (x, y)) != 0u)
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    };

    WaterfallComponent fresh;
    EXPECT_TRUE (blackInside (paintOverParent (fresh, 400, 300)));

    // The clear writes transparent black; the drawn image must still be opaque black.
    WaterfallComponent cleared;
    // Twenty cyan rows, then a clear, so any leftover cyan would show.
    for (int k = 0; k < 20; ++k)
        pushCyanRow (cleared);
    cleared.clear();
    EXPECT_TRUE (blackInside (paintOverParent (cleared, 400, 300)));
}

TEST (WaterfallPainting, DrawsOpaqueWhateverColourTheContextHolds)
{
    WaterfallComponent view;
    pushCyanRow (view);
    pushCyanRow (view);
    view.setSize (300, rows);

    juce::Image image (juce::Image::ARGB, 300, rows, true);
    juce::Graphics g (image);
    g.fillAll (parentColour);
    // A translucent white left in the context must neither tint nor fade the drawn history.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x10));
    view.paint (g);

    EXPECT_EQ (rgbOf (image.getPixelAt (150, 1)), rgbOf (cyan));
    EXPECT_EQ (rgbOf (image.getPixelAt (150, 100)), 0u);
}

TEST (WaterfallPainting, TitleReadsOverTheImageAndTheBorderFramesItInEitherTheme)
{
    // lightTheme is process-wide, so the guard puts it back to dark when the test ends.
    viewtest::ThemeGuard theme;

    for (bool light : { false, true })
        for (bool lit : { false, true })
        {
            SCOPED_TRACE (juce::String (light ? "light" : "dark") + (lit ? ", cyan history" : ", black history"));
            lightTheme = light;
            WaterfallComponent view;
            for (int k = 0; k < rows && lit; ++k)
                pushCyanRow (view);

            const auto image = paintOverParent (view, 620, 206);
            const auto under = lit ? cyan : juce::Colour (0xff000000);
            // Border pixels must be the border colour laid over the history beneath it, in both
            // themes and over both cyan and black.
            const auto overImage = under.overlaidWith (ViewFrame::borderColour());
            EXPECT_TRUE (viewtest::pixelNear (image, 0, 100, overImage));
            EXPECT_TRUE (viewtest::pixelNear (image, 619, 100, overImage));
            EXPECT_TRUE (viewtest::pixelNear (image, 300, 0, overImage));
            EXPECT_TRUE (viewtest::pixelNear (image, 300, 205, overImage));

            // The measured box starts at (15, 12) and is as wide as the title's text at 12 points
            // and 15 lines tall.
            const auto titleWidth = (int) juce::Font (12.0f).getStringWidthFloat ("SONOGRAM / WATERFALL");
            const auto title = viewtest::measureTextContrast (image, { 15, 12, titleWidth, 15 });
            // A ratio of 4.5 is the level the accessibility contrast rule asks of normal text;
            // more than 60 pixels must differ clearly from the background, so the title is really
            // drawn.
            EXPECT_GE (title.ratio, 4.5) << title.text.toDisplayString (true) << " on " << title.around.toDisplayString (true);
            EXPECT_GT (title.textPixels, 60);
        }
}

//==============================================================================
namespace
{
    // Every bin and every push different, so a line from the wrong row or a
    // column from the wrong bin shows.
    void pushRandomRows (WaterfallComponent& view, juce::Random& random, int count)
    {
        // Reused for every push, with fresh random values written into each bin.
        std::vector<float> left ((size_t) bins), right ((size_t) bins);

        for (int k = 0; k < count; ++k)
        {
            for (int i = 0; i < bins; ++i)
            {
                // Levels in (-100, 0], matching the range the kept-picture test sets.
                left[(size_t) i] = -100.0f * random.nextFloat();
                right[(size_t) i] = -100.0f * random.nextFloat();
            }

            view.pushSpectrum (left, right);
        }
    }

    // The painted view against the history looked up afresh for every pixel:
    // column x shows bin binForColumn (x), line y shows row historyRowForLine (y).
    ::testing::AssertionResult showsItsHistory (WaterfallComponent& view)
    {
        // Paints at the view's current size, which the caller sets.
        const int w = view.getWidth(), h = view.getHeight();
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The inner scope ends the Graphics before the image is read, so drawing is finished
            // first.
            juce::Graphics g (image);
            g.fillAll (parentColour);
            view.paint (g);
        }

        const juce::Image::BitmapData history (view.getHistoryImage(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData painted (image, juce::Image::BitmapData::readOnly);
        // Pixels in the title's box are skipped because the title is drawn over the history there.
        const juce::Rectangle<int> titleArea (10, 10, 211, 19);
        // Bins per column are computed once, not once per pixel.
        std::vector<int> columnBins ((size_t) w);
        for (int x = 0; x < w; ++x)
            columnBins[(size_t) x] = view.binForColumn (x, (float) w);

        // Skips the border lines and columns, which the frame tints.
        for (int y = 1; y < h - 1; ++y)
        {
            // historyRowForLine is static and depends only on the line and the height, so the
            // expected row can be found without painting.
            const int row = WaterfallComponent::historyRowForLine (y, h);

            for (int x = 1; x < w - 1; ++x)
            {
                if (titleArea.contains (x, y))
                    continue;

                // Compares RGB only; the painted image is ARGB and the history is RGB.
                const auto expected = rgbOf (history.getPixelColour (columnBins[(size_t) x], row));
                if (rgbOf (painted.getPixelColour (x, y)) != expected)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is not bin "
                                                         << columnBins[(size_t) x] << " of row " << row;
            }
        }

        return ::testing::AssertionSuccess();
    }
}

// The picture kept from paint to paint and scrolled by the rows pushed in
// between must equal the one built afresh, whatever happened in between.
TEST (WaterfallPainting, KeptPictureFollowsEveryChangeBetweenPaints)
{
    struct Size { int w, h; };
    // Includes heights below, at and above 256, a tall narrow view and a view of three lines,
    // which leaves one line inside the border.
    const Size sizes[] = { { 620, 206 }, { 620, 626 }, { 300, 256 }, { 300, 257 }, { 321, 106 },
                           { 97, 1001 }, { 1270, 340 }, { 40, 3 } };

    struct Step { const char* what; std::function<void (WaterfallComponent&)> change; int pushes; };
    // An empty change does nothing, so those steps only push rows. Every other step applies its
    // change, then pushes, then paints.
    const Step steps[] = {
        { "one row",                          {}, 1 },
        { "one more row",                     {}, 1 },
        { "two rows",                         {}, 2 },
        { "three rows",                       {}, 3 },
        { "nothing new",                      {}, 0 },
        { "37 rows",                          {}, 37 },
        { "255 rows",                         {}, 255 },
        { "a whole history",                  {}, 256 },
        { "more than a history",              {}, 300 },
        { "a new level range",                [] (auto& v) { v.setDecibelRange (-60.0f, -10.0f); }, 3 },
        { "a new frequency range",            [] (auto& v) { v.setFrequencyRange (100.0f, 8000.0f); }, 2 },
        { "a new frequency range, no rows",   [] (auto& v) { v.setFrequencyRange (30.0f, 12000.0f); }, 0 },
        { "a new sample rate",                [] (auto& v) { v.setSampleRate (96000.0); }, 1 },
        { "the other axis",                   [] (auto& v) { v.setLogScale (true); }, 5 },
        { "the same settings again",          [] (auto& v) { v.setSampleRate (96000.0); v.setLogScale (true); }, 2 },
        { "a clear",                          [] (auto& v) { v.clear(); }, 0 },
        { "a row after a clear",              {}, 1 },
        { "a clear between rows",             [] (auto& v) { v.clear(); }, 4 },
        { "back to the linear axis",          [] (auto& v) { v.setLogScale (false); }, 1 },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + " x " + juce::String (size.h));
        // A fixed seed per size, so a failure can be repeated with the same rows.
        juce::Random random (size.w * 7919 + size.h);
        WaterfallComponent view;
        view.setDecibelRange (-100.0f, 0.0f);
        view.setSize (size.w, size.h);
        // Checked before any push, so a fresh view must already match its all-black history.
        ASSERT_TRUE (showsItsHistory (view)) << "at the start";

        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            // Empty std::function members are skipped, since calling one would throw.
            if (step.change)
                step.change (view);
            pushRandomRows (view, random, step.pushes);
            ASSERT_TRUE (showsItsHistory (view));
        }

        // A new size between paints, then rows on the new size.
        view.setSize (size.h % 500 + 50, size.w % 300 + 20);
        pushRandomRows (view, random, 2);
        // The first paint after the resize must already match the history, and so must the paint
        // after the row that follows.
        ASSERT_TRUE (showsItsHistory (view)) << "resized";
        pushRandomRows (view, random, 1);
        ASSERT_TRUE (showsItsHistory (view)) << "a row after the resize";
    }
}
