/*
 * Tests for SpectrumComponent: its frequency and level mappings, the grid marks and label boxes it
 * builds, the curve paths it makes from per-bin levels, and the pixels it paints. Most tests set
 * ranges and scale through the setters and then call the mapping and grid methods with an explicit
 * width and height, so no painting is needed. The rendering tests paint through viewtest::render
 * and inspect pixels against the theme's background, with a ThemeGuard so that changes to the
 * global lightTheme stay inside each test. The helpers flatten marks to their texts and a path to
 * its points, so whole results compare in one expectation.
 */
#include "views/FrequencyView.h"
#include "views/ViewFrame.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using viewtest::pixelNear;

namespace
{
    // Non-finite inputs for checking that every mapping clamps to the view instead of passing NaN
    // or infinity through.
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Collects each mark's text in order, so a whole label row compares against a literal list in
    // one EXPECT_EQ.
    std::vector<juce::String> textsOf (const std::vector<SpectrumComponent::GridMark>& marks)
    {
        std::vector<juce::String> texts;
        for (const auto& m : marks)
            texts.push_back (m.text);
        return texts;
    }

    // Records x1, y1 of each path element, which is the element's own point for subpath starts and
    // lines; a curve made of one subpath of lines gives one point per vertex.
    std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
    {
        std::vector<juce::Point<float>> points;
        for (juce::Path::Iterator it (path); it.next();)
            points.push_back ({ it.x1, it.y1 });
        return points;
    }

    // An impulse at the frame's centre has a flat spectrum at the window's
    // peak: about -51.30 dB in every bin.
    void pushCentredImpulse (SpectrumComponent& spectrum, bool left, bool right)
    {
        // r is built as a copy of l, so both channels start as fftSize zeros.
        std::vector<float> l (SpectrumComponent::fftSize, 0.0f), r (l);
        (left ? l : r)[1023] = 1.0f;
        // Both flags set puts the impulse in both channels; left alone false sends it to the right
        // channel only.
        if (left && right)
            r[1023] = 1.0f;
        // Exactly one frame's worth of samples, so the levels come from this frame alone.
        spectrum.pushSamples (l.data(), r.data(), (int) l.size());
    }
}

TEST (SpectrumDisplay, FrequencyToXOnBothAxes)
{
    struct Case { bool log; float lo, hi, f, x; };
    // Worked numbers: linear 0..1000 puts 250 Hz at 250/1000 × 900 = 225; log 10..1000 puts 100 Hz
    // at log(10)/log(100) = 1/2, so 450; log 20..20000 puts 200 Hz a third of the way, so 300.
    const Case cases[] = {
        // ends inclusive, beyond them pinned
        { false, 20, 20000, 20, 0 },     { false, 20, 20000, 20000, 900 }, { false, 20, 20000, 19.99f, 0 },
        { false, 20, 20000, 20001, 900 }, { true, 20, 20000, 20, 0 },      { true, 20, 20000, 20000, 900 },
        { true, 20, 20000, 5, 0 },        { true, 20, 20000, 1e6f, 900 },
        // inside
        { false, 20, 20020, 10020, 450 }, { false, 0, 1000, 250, 225 },    { true, 10, 1000, 100, 450 },
        { true, 20, 20000, 200, 300 },    { true, 100, 10000, 1000, 450 },
    };

    SpectrumComponent spectrum;
    for (const auto& c : cases)
    {
        spectrum.setLogScale (c.log);
        spectrum.setFrequencyRange (c.lo, c.hi);
        // A small tolerance because the log case goes through float logarithms.
        EXPECT_NEAR (spectrum.frequencyToX (c.f, 900.0f), c.x, 1e-3f)
            << (c.log ? "log " : "linear ") << c.lo << ".." << c.hi << " at " << c.f;
    }
}

TEST (SpectrumDisplay, DecibelsToYClampsToTheView)
{
    struct Case { float lo, hi, level, y; };
    // Y runs down from the top: -60..-24 puts -42 dB at (−24 − (−42)) / 36 × 600 = 300; +inf
    // clamps to the top, while -inf and NaN both fall to the bottom row.
    const Case cases[] = { { -100, 0, 0, 0 },     { -100, 0, -100, 600 }, { -100, 0, -50, 300 }, { -100, 0, -180, 600 },
                           { -100, 0, 6, 0 },     { -180, 0, -180, 600 }, { -60, -24, -24, 0 },  { -60, -24, -42, 300 },
                           { -100, 0, inf, 0 },   { -100, 0, -inf, 600 }, { -100, 0, qnan, 600 } };

    SpectrumComponent spectrum;
    for (const auto& c : cases)
    {
        spectrum.setDecibelRange (c.lo, c.hi);
        EXPECT_FLOAT_EQ (spectrum.decibelsToY (c.level, 600.0f), c.y) << c.lo << ".." << c.hi << " at " << c.level;
    }
}

// Ranges the setters accept but the mappings cannot divide by: every result
// stays finite and inside the view, and the sides of an empty range still hold.
TEST (SpectrumDisplay, DegenerateRangesGiveFiniteCoordinates)
{
    const float w = 900.0f, h = 600.0f;
    const float values[] = { qnan, inf, -inf, -1e30f, -180.0f, -50.0f, 0.0f, 20.0f, 1000.0f, 1e30f };
    // Each pair is used both as the frequency range and as the level range: equal ends, reversed
    // ends, ends at or below zero (which a log axis cannot take), NaN ends and infinite ends.
    const std::pair<float, float> ranges[] = { { 1000, 1000 }, { 1000, 100 }, { 0, 1000 }, { -50, 1000 }, { -50, -50 },
                                               { qnan, 100 },   { 20, qnan },   { -inf, inf }, { 0, 0 } };

    SpectrumComponent spectrum;
    for (bool log : { false, true })
        for (auto [lo, hi] : ranges)
        {
            spectrum.setLogScale (log);
            spectrum.setFrequencyRange (lo, hi);
            spectrum.setDecibelRange (lo, hi);
            for (float v : values)
            {
                const float x = spectrum.frequencyToX (v, w), y = spectrum.decibelsToY (v, h);
                // ASSERT rather than EXPECT, so the first bad coordinate stops the sweep instead
                // of flooding the output.
                ASSERT_TRUE (std::isfinite (x) && x >= 0.0f && x <= w) << log << " " << lo << ".." << hi << " f " << v << " x " << x;
                ASSERT_TRUE (std::isfinite (y) && y >= 0.0f && y <= h) << lo << ".." << hi << " level " << v << " y " << y;
            }
        }

    // An empty range keeps its sides; its common end lies on the low edge.
    for (bool log : { false, true })
    {
        spectrum.setLogScale (log);
        spectrum.setFrequencyRange (1000.0f, 1000.0f);
        // Below the shared end pins to the left edge and above it to the right edge, on both axis
        // scales.
        EXPECT_EQ (spectrum.frequencyToX (999.0f, w), 0.0f);
        EXPECT_EQ (spectrum.frequencyToX (1000.0f, w), 0.0f);
        EXPECT_EQ (spectrum.frequencyToX (1001.0f, w), w);
    }
    // For levels the low edge is the bottom row, so the shared end -180 dB maps to h like anything
    // below it, and anything above it maps to the top.
    spectrum.setDecibelRange (-180.0f, -180.0f);
    EXPECT_EQ (spectrum.decibelsToY (-179.0f, h), 0.0f);
    EXPECT_EQ (spectrum.decibelsToY (-180.0f, h), h);
    EXPECT_EQ (spectrum.decibelsToY (-181.0f, h), h);
}

TEST (SpectrumDisplay, LevelGridFollowsTheRange)
{
    struct Case { float lo, hi; std::vector<juce::String> texts; };
    // An inverted range (-24..-60) and the narrow -110..-100 both give no marks at all.
    const Case cases[] = {
        { -180, 0, { "0 dB", "-12 dB", "-24 dB", "-36 dB", "-48 dB", "-60 dB", "-72 dB", "-84 dB", "-96 dB", "-120 dB" } },
        { -100, 0, { "0 dB", "-12 dB", "-24 dB", "-36 dB", "-48 dB", "-60 dB", "-72 dB", "-84 dB", "-96 dB" } },
        { -60, -24, { "-24 dB", "-36 dB", "-48 dB", "-60 dB" } },
        { -110, -100, {} },
        { -24, -60, {} },
    };

    SpectrumComponent spectrum;
    for (const auto& c : cases)
    {
        spectrum.setDecibelRange (c.lo, c.hi);
        EXPECT_EQ (textsOf (spectrum.createLevelGrid (900.0f, 600.0f)), c.texts) << c.lo << ".." << c.hi;
    }

    // Lines and label boxes: the box ends 5 pixels left of the edge and 2 above the line.
    spectrum.setDecibelRange (-100.0f, 0.0f);
    // -100..0 over 600 rows puts -12 dB at 12/100 × 600 = 72 and -96 dB at 576; each box is 45
    // wide at 900 − 5 − 45 = 850, and its top is the line's row minus 2 minus the box height 10,
    // so 60 and 564.
    const auto marks = spectrum.createLevelGrid (900.0f, 600.0f);
    EXPECT_EQ (marks[0].position, 0.0f);
    EXPECT_EQ (marks[0].labelBox, juce::Rectangle<int> (850, -12, 45, 10)) << "0 dB lies above the view";
    EXPECT_FLOAT_EQ (marks[1].position, 72.0f);
    EXPECT_EQ (marks[1].labelBox, juce::Rectangle<int> (850, 60, 45, 10));
    EXPECT_FLOAT_EQ (marks[8].position, 576.0f);
    EXPECT_EQ (marks[8].labelBox, juce::Rectangle<int> (850, 564, 45, 10));

    // Truncation toward zero: 0.5 px below the top gives row 0 and a box at -11.
    spectrum.setDecibelRange (-1200.0f, 0.5f);
    // Here 0 dB lies at about 0.5 / 1200.5 × 1001 ≈ 0.42, and 0.42 − 12 ≈ −11.58 truncates to −11,
    // where flooring would give −12; x is 901 − 50 = 851.
    EXPECT_EQ (spectrum.createLevelGrid (901.0f, 1001.0f)[0].labelBox, juce::Rectangle<int> (851, -11, 45, 10));
}

TEST (SpectrumDisplay, LogarithmicAxisLabels)
{
    SpectrumComponent spectrum;
    spectrum.setLogScale (true);

    spectrum.setFrequencyRange (100.0f, 10000.0f);
    auto marks = spectrum.createFrequencyGrid (900.0f, 600.0f);
    // Labels run 1, 2, 5 per decade; 1000 Hz on 100..10000 is half a decade span, so 450, and its
    // 40-wide box is centred there (430) and starts 15 rows above the bottom (585).
    EXPECT_EQ (textsOf (marks), (std::vector<juce::String> { "100", "200", "500", "1.0k", "2.0k", "5.0k", "10k" }));
    EXPECT_FLOAT_EQ (marks[3].position, 450.0f);
    EXPECT_EQ (marks[3].labelBox, juce::Rectangle<int> (430, 585, 40, 12));

    spectrum.setFrequencyRange (20.0f, 20000.0f);
    marks = spectrum.createFrequencyGrid (900.0f, 600.0f);
    EXPECT_EQ (textsOf (marks),
               (std::vector<juce::String> { "20", "50", "100", "200", "500", "1.0k", "2.0k", "5.0k", "10k", "20k" }));
    // Positions must rise strictly, so no two labels share a column.
    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_GT (marks[i].position, marks[i - 1].position);
}

TEST (SpectrumDisplay, LinearAxisLabels)
{
    struct Case { float lo, hi; std::vector<juce::String> texts; };
    // Nine ticks at equal steps from lo to hi; 20..1000 steps by 122.5, so 142.5 shows as "142"
    // and 877.5 as "877", values below a thousand being truncated; 999.9 likewise shows as "999",
    // not "1.0k".
    const Case cases[] = {
        { 20, 20000, { "20", "2.5k", "5.0k", "7.5k", "10.0k", "12.5k", "15.0k", "17.5k", "20.0k" } },
        { 20, 1000, { "20", "142", "265", "387", "510", "632", "755", "877", "1.0k" } },
        { 20, 22050, { "20", "2.8k", "5.5k", "8.3k", "11.0k", "13.8k", "16.5k", "19.3k", "22.0k" } },
        { 999.9f, 999.9f, { "999", "999", "999", "999", "999", "999", "999", "999", "999" } },
        { 1000, 1000, { "1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "1.0k", "1.0k" } },
    };

    SpectrumComponent spectrum;
    spectrum.setLogScale (false);
    for (const auto& c : cases)
    {
        spectrum.setFrequencyRange (c.lo, c.hi);
        EXPECT_EQ (textsOf (spectrum.createFrequencyGrid (900.0f, 600.0f)), c.texts) << c.lo << ".." << c.hi;
    }

    // Ticks every eighth of the width, label boxes centred on them.
    spectrum.setFrequencyRange (20.0f, 20000.0f);
    // An 800-wide view gives ticks every 100 px; the middle one at 400 has its 40-wide box at 380,
    // and every box starts at 400 − 15 = 385.
    const auto marks = spectrum.createFrequencyGrid (800.0f, 400.0f);
    ASSERT_EQ (marks.size(), 9u);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR (marks[(size_t) i].position, 100.0f * (float) i, 1e-3f);
        EXPECT_EQ (marks[(size_t) i].labelBox.getY(), 385);
        EXPECT_EQ (marks[(size_t) i].labelBox.getWidth(), 40);
    }
    EXPECT_EQ (marks[4].labelBox.getX(), 380);
}

TEST (SpectrumDisplay, AxisLabelsShowWholeInsideTheViewWithoutCoveringEachOther)
{
    viewtest::ThemeGuard guard;

    struct Case { bool log; int width, height; const char* first; const char* last; };
    const Case cases[] = {
        { false, 620, 206, "20", "20.0k" }, { true, 620, 206, "20", "20k" },
        { false, 320, 106, "20", "20.0k" }, { true, 320, 106, "20", "20k" },
        { false, 1270, 1096, "20", "20.0k" }, { true, 1270, 1096, "20", "20k" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.log ? "log " : "linear ") + juce::String (c.width) + " x " + juce::String (c.height));
        SpectrumComponent spectrum;
        spectrum.setSize (c.width, c.height);
        spectrum.setLogScale (c.log);
        spectrum.setFrequencyRange (20.0f, 20000.0f);
        spectrum.setDecibelRange (-100.0f, 0.0f);

        const auto w = (float) c.width, h = (float) c.height;
        const auto marks = spectrum.createFrequencyGrid (w, h);
        // The two end labels must not be dropped, even in the smallest 320 × 106 view.
        ASSERT_FALSE (marks.front().labelBox.isEmpty());
        ASSERT_FALSE (marks.back().labelBox.isEmpty());
        EXPECT_EQ (marks.front().text, c.first);
        EXPECT_EQ (marks.back().text, c.last);

        // In the rendered view the label row's ink starts and ends inside the
        // border, near the two edges: both end labels are there, whole.
        const auto image = viewtest::render (spectrum);
        const auto background = getBackgroundColour();
        int leftmost = c.width, rightmost = -1;
        // These rows cover the frequency label boxes, which start 15 rows above the bottom and are
        // 12 tall.
        for (int y = c.height - 15; y < c.height - 3; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // Vertical grid lines cross the label rows, so their columns do not count as label
                // ink.
                const auto isGridLine = [&] { for (const auto& m : marks) if ((int) m.position == x) return true; return false; };
                if (viewtest::contrastRatio (image.getPixelAt (x, y), background) > 1.5 && ! isGridLine())
                {
                    leftmost = juce::jmin (leftmost, x);
                    rightmost = juce::jmax (rightmost, x);
                }
            }
        // Ink must start within the border but close to the left edge, and end likewise near the
        // right edge, so both end labels are drawn whole.
        EXPECT_GE (leftmost, 2);
        EXPECT_LT (leftmost, 12);
        EXPECT_LE (rightmost, c.width - 3);
        EXPECT_GT (rightmost, c.width - 12);

        // No two labels that are drawn cover each other, level labels included.
        std::vector<juce::Rectangle<int>> drawn;
        for (const auto& m : marks)
            if (! m.labelBox.isEmpty())
            {
                // Frequency labels are centred in their boxes, so the ink is taken as a text-wide
                // box around the centre, measured with a 10-point font.
                const auto textWidth = (int) std::ceil (juce::Font (10.0f).getStringWidthFloat (m.text));
                drawn.push_back (m.labelBox.withSizeKeepingCentre (textWidth, m.labelBox.getHeight()));
            }
        for (const auto& m : spectrum.createLevelGrid (w, h))
            if (! m.labelBox.isEmpty())
            {
                // Level labels are right-aligned, so only the rightmost text width of the box
                // holds ink.
                const auto textWidth = (int) std::ceil (juce::Font (10.0f).getStringWidthFloat (m.text));
                drawn.push_back (m.labelBox.withTrimmedLeft (m.labelBox.getWidth() - textWidth));
            }
        // Every pair of drawn boxes is checked, frequency against level labels as well.
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE (drawn[i].intersects (drawn[j])) << drawn[i].toString() << " and " << drawn[j].toString();

        // The line under a dropped label stays.
        EXPECT_EQ (marks.size(), c.log ? 10u : 9u);
    }
}

TEST (SpectrumDisplay, LabelsReadInBothThemes)
{
    viewtest::ThemeGuard guard;

    for (bool light : { false, true })
    {
        // Set per pass; the guard restores the global theme at the end of the test.
        lightTheme = light;
        SCOPED_TRACE (light ? "light" : "dark");
        SpectrumComponent spectrum;
        spectrum.setSize (620, 206);
        spectrum.setDecibelRange (-100.0f, 0.0f);
        const auto image = viewtest::render (spectrum);

        std::vector<SpectrumComponent::GridMark> labelled;
        // Only boxes that reach into the image count; the 0 dB box lies wholly above the view and
        // is left out.
        for (const auto& grid : { spectrum.createLevelGrid (620.0f, 206.0f), spectrum.createFrequencyGrid (620.0f, 206.0f) })
            for (const auto& m : grid)
                if (m.labelBox.intersects (image.getBounds()))
                    labelled.push_back (m);
        ASSERT_GT (labelled.size(), 10u);

        for (const auto& m : labelled)
        {
            // 4.5 is the lowest contrast ratio accepted between a label's text and what lies
            // around it.
            const auto text = viewtest::measureTextContrast (image, m.labelBox);
            EXPECT_GE (text.ratio, 4.5) << m.text << ": " << text.text.toDisplayString (true) << " on "
                                        << text.around.toDisplayString (true);
        }
    }
}

TEST (SpectrumDisplay, CurvesHaveOnePointPerBinPinnedToTheEdges)
{
    struct Case { double rate; int binsAtRightEdge; };
    // With 1025 bins from zero to half the rate, bins lie rate/2048 apart: at 48000 Hz that is
    // 23.4375 Hz, so bins 854 to 1024 (171 of them) lie above 20000 Hz and pin to the right edge;
    // at 44100 Hz bins 929 to 1024 (96) do.
    for (const auto& c : { Case { 44100.0, 96 }, Case { 48000.0, 171 } })
    {
        SCOPED_TRACE (c.rate);
        SpectrumComponent spectrum;
        spectrum.setSampleRate (c.rate);
        spectrum.setFrequencyRange (20.0f, 20000.0f);
        spectrum.setDecibelRange (-100.0f, 0.0f);

        for (bool log : { false, true })
        {
            spectrum.setLogScale (log);
            // No samples have been pushed, so every level sits on the bottom edge.
            const auto points = pointsOf (spectrum.createCurve (spectrum.getLeftDecibels(), 900.0f, 600.0f));
            ASSERT_EQ (points.size(), 1025u);
            EXPECT_EQ (points[0].x, 0.0f);
            EXPECT_EQ (std::count_if (points.begin(), points.end(), [] (auto p) { return p.x == 900.0f; }), c.binsAtRightEdge);
            // The last bin inside the range lies left of the edge, so the pinned count is exact.
            EXPECT_LT (points[(size_t) (1024 - c.binsAtRightEdge)].x, 900.0f);
            for (auto p : points)
                ASSERT_EQ (p.y, 600.0f) << "-180 dB lies on the bottom edge";
        }
    }

    // Levels reach the points bin by bin, non-finite ones inside the view.
    SpectrumComponent spectrum;
    spectrum.setDecibelRange (-100.0f, 0.0f);
    // -50 dB lies mid-range at row 300; of the extremes, +6 dB and +inf clamp to the top, NaN and
    // -inf to the bottom.
    std::vector<float> levels (1025, -50.0f);
    levels[10] = 6.0f;
    levels[11] = qnan;
    levels[12] = inf;
    levels[13] = -inf;
    const auto points = pointsOf (spectrum.createCurve (levels, 900.0f, 600.0f));
    EXPECT_EQ (points[9].y, 300.0f);
    EXPECT_EQ (points[10].y, 0.0f);
    EXPECT_EQ (points[11].y, 600.0f);
    EXPECT_EQ (points[12].y, 0.0f);
    EXPECT_EQ (points[13].y, 600.0f);
}

// Sample rates and ranges the setters accept but no mapping can use: the paint
// must keep every coordinate finite (checked by the sanitizers in CI too).
TEST (SpectrumDisplay, DegenerateSettingsStillPaint)
{
    struct Case { double rate; float fLo, fHi, dLo, dHi; };
    // Zero, negative and NaN sample rates together with empty, reversed, NaN and infinite ranges.
    const Case cases[] = { { 0.0, 20, 20000, -100, 0 },      { -48000.0, 20, 20000, -100, 0 }, { 48000.0, 1000, 1000, -50, -50 },
                           { 48000.0, 20000, 20, 0, -100 },  { 48000.0, 0, 0, -180, -180 },    { (double) qnan, qnan, qnan, qnan, qnan },
                           { 48000.0, -inf, inf, -inf, inf } };

    for (const auto& c : cases)
        for (bool log : { false, true })
        {
            SpectrumComponent spectrum;
            spectrum.setSize (200, 120);
            spectrum.setSampleRate (c.rate);
            spectrum.setFrequencyRange (c.fLo, c.fHi);
            spectrum.setDecibelRange (c.dLo, c.dHi);
            spectrum.setLogScale (log);

            // Level positions only need to be finite; frequency positions must also lie within the
            // width.
            for (const auto& m : spectrum.createLevelGrid (200.0f, 120.0f))
                EXPECT_TRUE (std::isfinite (m.position));
            for (const auto& m : spectrum.createFrequencyGrid (200.0f, 120.0f))
                EXPECT_TRUE (m.position >= 0.0f && m.position <= 200.0f) << c.rate << " " << c.fLo << ".." << c.fHi;

            const auto bounds = spectrum.createCurve (spectrum.getLeftDecibels(), 200.0f, 120.0f).getBounds();
            EXPECT_TRUE (bounds.getX() >= 0.0f && bounds.getRight() <= 200.0f && bounds.getY() >= 0.0f
                         && bounds.getBottom() <= 120.0f)
                << c.rate << " " << c.fLo << ".." << c.fHi << " " << c.dLo << ".." << c.dHi;

            // The image is discarded: the paint just has to finish on these settings.
            viewtest::render (spectrum);
        }

    // A view without area paints without trouble.
    SpectrumComponent empty;
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    empty.paint (g);
}

TEST (SpectrumDisplay, PaintsGridLabelsAndBothCurvesInBothThemes)
{
    viewtest::ThemeGuard guard;
    const auto grid = ViewFrame::gridColour();

    for (bool light : { false, true })
        for (bool log : { false, true })
        {
            SCOPED_TRACE (juce::String (light ? "light" : "dark") + (log ? " log" : " linear"));
            lightTheme = light;
            const auto background = getBackgroundColour();

            SpectrumComponent spectrum;
            spectrum.setSize (900, 600);
            spectrum.setSampleRate (48000.0);
            spectrum.setFrequencyRange (20.0f, 20000.0f);
            spectrum.setLogScale (log);

            // Curves away from the grid: right silent (-180 dB, row 540 of a
            // -200..0 range), left flat at about -51.3 dB (row 154).
            spectrum.setDecibelRange (-200.0f, 0.0f);
            pushCentredImpulse (spectrum, true, false);
            // -51.3 dB on -200..0 over 600 rows is about 153.9, which truncates to row 153.
            const int leftRow = (int) spectrum.decibelsToY (spectrum.getLeftDecibels()[0], 600.0f);
            ASSERT_EQ (leftRow, 153);

            const auto image = viewtest::render (spectrum);

            // A level line (-12 dB at y = 36) crosses the view, away from the vertical lines.
            const auto freqMarks = spectrum.createFrequencyGrid (900.0f, 600.0f);
            // The column midway between the fourth and fifth frequency lines touches no vertical
            // line.
            const int column = ((int) freqMarks[3].position + (int) freqMarks[4].position) / 2;
            // -12 dB on -200..0 is at 12/200 × 600 = 36; row 38 must be untouched background, so
            // the line is thin.
            EXPECT_TRUE (pixelNear (image, column, 36, background.overlaidWith (grid), 1));
            EXPECT_TRUE (pixelNear (image, column, 38, background, 0));

            // A frequency line runs top to bottom in its truncated column.
            const int lineColumn = (int) freqMarks[4].position;
            for (int y : { 5, 100, 300, 450 })
                EXPECT_TRUE (pixelNear (image, lineColumn, y, background.overlaidWith (grid), 1)) << y;
            // The column right of the line stays background, so the line is one pixel wide.
            EXPECT_TRUE (pixelNear (image, lineColumn + 1, 300, background, 0));

            // Curves: cyan where the left one runs, orange on the right one.
            const auto tint = [] (juce::Colour c) { return (int) c.getBlue() - (int) c.getRed(); };
            EXPECT_GT (tint (image.getPixelAt (column, leftRow)) - tint (background), 60);
            // The silent right channel at -180 dB lies at 180/200 × 600 = 540.
            EXPECT_LT (tint (image.getPixelAt (column, 540)) - tint (background), -60);
            EXPECT_TRUE (pixelNear (image, column, 300, background, 0));

            // Labels: a level label right of the line's row, a frequency label at
            // the bottom (its grid line's column left out), nothing between them.
            const auto changedIn = [&] (juce::Rectangle<int> box, int skipColumn = -1)
            {
                int changed = 0;
                for (int y = juce::jmax (0, box.getY()); y < juce::jmin (600, box.getBottom()); ++y)
                    for (int x = juce::jmax (0, box.getX()); x < juce::jmin (900, box.getRight()); ++x)
                        changed += x != skipColumn && image.getPixelAt (x, y) != background ? 1 : 0;
                return changed;
            };
            // The -12 dB box: line at row 36, box top 36 − 12 = 24, x at 900 − 50 = 850.
            EXPECT_GT (changedIn ({ 850, 24, 45, 10 }), 20) << "-12 dB";
            EXPECT_GT (changedIn (freqMarks[4].labelBox, lineColumn), 20);
            // The strip just left of the level label box stays background.
            EXPECT_EQ (changedIn ({ 815, 24, 30, 10 }), 0);

            // Title and border from the shared frame, the border over the 0 dB line.
            EXPECT_TRUE (pixelNear (image, 830, 0, background.overlaidWith (grid).overlaidWith (ViewFrame::borderColour()), 1));
            EXPECT_TRUE (pixelNear (image, 830, 599, background.overlaidWith (ViewFrame::borderColour()), 1));
            // The title area must hold more than 200 changed pixels.
            EXPECT_GT (changedIn ({ 15, 12, 200, 15 }), 200);
        }
}
