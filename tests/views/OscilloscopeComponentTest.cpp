/*
 * Tests the oscilloscope view: its two sample rings (write position, wrap-around, clear), the
 * trigger search for a rising zero crossing, the sample-to-y mapping, when pushes repaint, and the
 * painted grid, centre line and curves. The helpers fill the rings by sample age, so trigger cases
 * can be written relative to the oldest sample whatever the write position. Rendered images are
 * compared either pixel for pixel with sameImage or against expected blended colours within a
 * tolerance.
 */
#include "views/OscilloscopeComponent.h"
#include "views/ViewFrame.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

using viewtest::pixelNear;

namespace
{
    // The expectations below, such as writeIndex 904 after 5000 samples, only hold if this length
    // is 4096.
    constexpr int ring = OscilloscopeComponent::ringLength;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // The count comes from left alone, so right must hold at least as many samples.
    void push (OscilloscopeComponent& scope, const std::vector<float>& left, const std::vector<float>& right)
    {
        scope.pushSamples (left.data(), right.data(), (int) left.size());
    }

    // Feeds identical data to both channels, which is enough wherever the test only looks at the
    // left ring or the trigger.
    void push (OscilloscopeComponent& scope, const std::vector<float>& both)
    {
        push (scope, both, both);
    }

    // Fills the rings so that writeIndex ends at oldestPosition and the sample of
    // age l (0 = oldest) is byAge (l).
    void fillByAge (OscilloscopeComponent& scope, int oldestPosition, const std::function<float (int)>& byAge)
    {
        // Pushing ring + oldestPosition samples wraps the ring once and leaves writeIndex at (ring
        // + oldestPosition) mod ring = oldestPosition. The leading zeros are then overwritten. For
        // example, with oldestPosition 1000, 5096 samples are pushed, samples 0..999 are replaced
        // by 4096..5095, and sample 1000 + l sits at position (1000 + l) mod 4096 with age l.
        std::vector<float> samples ((size_t) (ring + oldestPosition), 0.0f);
        for (int l = 0; l < ring; ++l)
            samples[(size_t) (oldestPosition + l)] = byAge (l);
        push (scope, samples);
    }

    // firstIndex continues the phase from an earlier block: sample i is amplitude · sin(2π
    // (firstIndex + i) / period). Feeding consecutive blocks with firstIndex advanced by count
    // gives one unbroken sine.
    std::vector<float> sine (int count, double period, int firstIndex = 0, float amplitude = 1.0f)
    {
        std::vector<float> samples ((size_t) count);
        for (int i = 0; i < count; ++i)
            samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (firstIndex + i) / period);
        return samples;
    }

    // Exact equality of size and every pixel, with no tolerance. It is used where two paints must
    // be identical, not merely close.
    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // The expected colour of a dark grey line drawn at the given alpha over the background, which
    // is how the grid is checked.
    juce::Colour overGrid (juce::Colour background, juce::uint8 alpha)
    {
        return background.overlaidWith (juce::Colours::darkgrey.withAlpha (alpha));
    }
}

// Distinct values per sample make the position of every survivor checkable, and the negated right
// channel catches channels that are swapped or shared.
TEST (OscilloscopeRings, PushKeepsTheLatestSamplesAndWraps)
{
    OscilloscopeComponent scope;
    EXPECT_EQ (scope.getWriteIndex(), 0);
    EXPECT_EQ (scope.getLeftBuffer(), std::vector<float> ((size_t) ring, 0.0f));

    std::vector<float> left (5000), right (5000);
    for (int i = 0; i < 5000; ++i)
    {
        left[(size_t) i] = (float) i;
        right[(size_t) i] = (float) -i;
    }
    push (scope, left, right);

    // 5000 mod 4096 = 904: the write position advances by the full count and wraps.
    EXPECT_EQ (scope.getWriteIndex(), 904);
    ASSERT_EQ (scope.getLeftBuffer().size(), (size_t) ring);
    ASSERT_EQ (scope.getRightBuffer().size(), (size_t) ring);
    for (int p = 0; p < ring; ++p)
    {
        // Samples 904..4999 survive; sample i sits at position i mod 4096.
        const float expected = (float) (p < 904 ? p + ring : p);
        ASSERT_EQ (scope.getLeftBuffer()[(size_t) p], expected) << p;
        ASSERT_EQ (scope.getRightBuffer()[(size_t) p], -expected) << p;
    }
}

// Three samples move writeIndex to 3. A zero or negative count must neither move it nor touch the
// ring contents.
TEST (OscilloscopeRings, EmptyOrNegativeCountChangesNothing)
{
    OscilloscopeComponent scope;
    push (scope, { 0.25f, 0.5f, 0.75f });
    const auto before = scope.getLeftBuffer();

    const float sample = 9.0f;
    scope.pushSamples (&sample, &sample, 0);
    scope.pushSamples (&sample, &sample, -5);

    EXPECT_EQ (scope.getWriteIndex(), 3);
    EXPECT_EQ (scope.getLeftBuffer(), before);
}

TEST (OscilloscopeRings, ClearReturnsToTheConstructedState)
{
    OscilloscopeComponent scope;
    push (scope, sine (3000, 100.0));
    scope.clear();

    EXPECT_EQ (scope.getWriteIndex(), 0);
    EXPECT_EQ (scope.getLeftBuffer(), std::vector<float> ((size_t) ring, 0.0f));
    EXPECT_EQ (scope.getRightBuffer(), std::vector<float> ((size_t) ring, 0.0f));
}

// Pushes and clears repaint the whole view, but only when the window paint
// would draw differs from the one of the last repaint.
TEST (OscilloscopeRings, RepaintsWhenTheDrawnWindowChangesOnly)
{
    OscilloscopeComponent scope;
    scope.setSize (200, 100);
    // Counts repaints of the whole component separately from partial ones, so the test can insist
    // that only whole-view repaints occur.
    auto& repaints = viewtest::RepaintCounter::attachTo (scope);

    // 768 samples are 16 whole periods of 1 kHz at 48 kHz: once the rings hold
    // only the sine, every push leaves the triggered window as it was.
    auto sineBlock = [] (float amplitude)
    {
        std::vector<float> block (768);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * (double) (i % 48) / 48.0);
        return block;
    };
    const auto silence = std::vector<float> (768, 0.0f), sine = sineBlock (0.8f), louder = sineBlock (0.9f);
    // A full ring of NaN replaces every sample at once, so the drawn window changes on the first
    // push and then stays the same.
    const auto nan = std::vector<float> (OscilloscopeComponent::ringLength, std::numeric_limits<float>::quiet_NaN());

    // Samples reach the drawn window only once they are among the oldest
    // 2048 or so, so a new signal repaints a few of the pushes that bring it.
    struct Step
    {
        const char* what;
        const std::vector<float>* samples;
        int count, pushes, minRepaints, maxRepaints;
    };

    // Each step gives a push count and an allowed range of whole-view repaints. Six pushes of 768
    // are 4608 samples, more than a ring, so the rings then hold only the new signal. Eight more
    // pushes of the same sine (6144 samples) wrap the rings without changing what is drawn, so
    // they must not repaint. The NaN step allows exactly one repaint.
    const Step steps[] = {
        { "silence on a fresh view", &silence, 768, 3, 0, 0 },
        { "no samples", &silence, 0, 1, 0, 0 },
        { "a negative count", &silence, -1, 1, 0, 0 },
        { "a sine filling the rings", &sine, 768, 6, 1, 6 },
        { "the same sine running on, the rings wrapping", &sine, 768, 8, 0, 0 },
        { "a louder sine filling the rings", &louder, 768, 6, 1, 6 },
        { "the louder sine running on", &louder, 768, 3, 0, 0 },
        { "samples that are not numbers", &nan, (int) nan.size(), 3, 1, 1 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const int before = repaints.wholeComponent;
        for (int i = 0; i < step.pushes; ++i)
            scope.pushSamples (step.samples->data(), step.samples->data(), step.count);
        // A range rather than an exact count, because how many pushes reach the drawn window
        // depends on where the trigger lands.
        EXPECT_GE (repaints.wholeComponent - before, step.minRepaints);
        EXPECT_LE (repaints.wholeComponent - before, step.maxRepaints);
    }

    const int beforeClear = repaints.wholeComponent;
    scope.clear();
    EXPECT_EQ (repaints.wholeComponent - beforeClear, 1) << "a clear that changes the window repaints";
    scope.clear();
    EXPECT_EQ (repaints.wholeComponent - beforeClear, 1) << "a second clear changes nothing";
    // No step of this test may request a partial repaint.
    EXPECT_EQ (repaints.partial, 0);
}

TEST (OscilloscopeTrigger, FindsTheEarliestRisingCrossingAmongTheOldestSamples)
{
    struct Case
    {
        const char* name;
        int oldest;                        // writeIndex after filling
        std::function<float (int)> byAge;  // sample of age l, 0 = oldest
        int expectedStart;
    };

    // A single rising crossing whose negative sample has the given age.
    auto crossingAt = [] (int age) { return [age] (int l) { return l <= age ? -0.5f : 0.5f; }; };

    // Together the cases show four rules. The start is the position of the negative sample of the
    // crossing, i.e. oldest + its age mod ring. Only ages 0..2047 are searched (2047 is found,
    // 2048 is not). A following sample of exactly 0.0 counts as rising. With no crossing the
    // result is position 0, not the oldest position. For the sine, sin(0.01 l + 0.5) is negative
    // at l = 578 (6.280 < 2π) and non-negative at 579, while its earlier falling crossing near l =
    // 264 is ignored. In the last case the crossing after the NaN is at age 29, giving 1029.
    const Case cases[] = {
        { "silence",                   1000, [] (int) { return 0.0f; },             0 },
        { "positive offset",           1000, [] (int) { return 0.3f; },             0 },
        { "falling ramp",              1000, [] (int l) { return 1.0f - l * 1e-4f; }, 0 },
        { "crossing at the oldest",    1000, crossingAt (0),                         1000 },
        { "oldest at ring start",      0,    crossingAt (0),                         0 },
        { "last candidate",            1000, crossingAt (2047),                      (1000 + 2047) % ring },
        { "one beyond the search",     1000, crossingAt (2048),                      0 },
        { "wraps around the ring",     3000, crossingAt (1500),                      (3000 + 1500) % ring },
        { "crossing onto exact zero",  1000, [] (int l) { return l < 10 ? -0.1f : 0.0f; }, 1009 },
        { "earliest of several",       1000, [] (int l) { return std::sin (l * 0.01f + 0.5f); },
                                       (1000 + 578) % ring },
        // NaN fails both comparisons, so neither -x -> NaN nor NaN -> +x triggers.
        { "NaN between signs",         1000, [] (int l) { return l < 10 ? -0.5f : (l == 10 ? notANumber : 0.5f); }, 0 },
        { "NaN, then a real crossing", 1000, [] (int l) { return l < 10 ? -0.5f : (l == 10 ? notANumber : (l < 20 ? 0.5f : (l < 30 ? -0.5f : 0.5f))); },
                                       1029 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OscilloscopeComponent scope;
        // Each case uses a fresh view, so no earlier case's samples remain in the rings.
        fillByAge (scope, c.oldest, c.byAge);
        ASSERT_EQ (scope.getWriteIndex(), c.oldest);
        // This value is a ring position, not an age.
        EXPECT_EQ (scope.findTriggerStart(), c.expectedStart);
    }
}

// 800 frames are 6 2/3 periods of 120 samples, so each tick shifts the sine's phase within the
// ring. Only the trigger can keep the paint identical. The right channel starts 30 samples (a
// quarter period) later.
TEST (OscilloscopeTrigger, ContinuousSineIsDrawnAtTheSamePhaseOnEveryPaint)
{
    OscilloscopeComponent scope;
    scope.setSize (900, 600);

    // 400 Hz at 48 kHz, fed in ticks of 800 frames as the editor's timer would.
    constexpr double period = 120.0;
    constexpr int tick = 800;
    int fed = 0;
    auto feed = [&]
    {
        push (scope, sine (tick, period, fed, 0.8f), sine (tick, period, fed + 30, 0.5f));
        fed += tick;
    };

    // Six ticks are 4800 samples, enough to fill the rings before the reference image is taken.
    for (int i = 0; i < 6; ++i)
        feed();

    const auto first = viewtest::render (scope);
    for (int i = 0; i < 5; ++i)
    {
        feed();
        const int s = scope.findTriggerStart();
        const auto& left = scope.getLeftBuffer();
        // The start must be a negative sample followed by a non-negative one, matching the
        // crossing rule checked in the trigger cases.
        EXPECT_LT (left[(size_t) s], 0.0f);
        EXPECT_GE (left[(size_t) ((s + 1) % ring)], 0.0f);
        EXPECT_TRUE (sameImage (viewtest::render (scope), first)) << "paint " << i;
    }
}

TEST (OscilloscopeMapping, SampleToYScalesAndClamps)
{
    constexpr float h = 600.0f;
    struct Case { float sample; float y; };
    // The finite cases fit y = h/2 · (1 − 0.9 · sample), clamped to [0, h]. For example, 0.5 gives
    // 300 · 0.55 = 165, and 2.0 gives −240, clamped to 0. Anything above 1/0.9 lands on the top
    // edge.
    const Case cases[] = {
        { 0.0f, 300.0f }, { 1.0f, 0.05f * h }, { -1.0f, 0.95f * h }, { 0.5f, 165.0f },
        { 2.0f, 0.0f }, { -2.0f, h }, { 1.0f / 0.9f + 0.01f, 0.0f },
        // Not finite: NaN to the centre line, infinities to the clamped edges.
        { notANumber, 300.0f }, { infinity, 0.0f }, { -infinity, h },
        { std::numeric_limits<float>::max(), 0.0f }, { std::numeric_limits<float>::lowest(), h },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (OscilloscopeComponent::sampleToY (c.sample, h), c.y) << c.sample;

    // With no height the product with an infinity would be NaN.
    for (float sample : { notANumber, infinity, -infinity, 1.0f })
        EXPECT_EQ (OscilloscopeComponent::sampleToY (sample, 0.0f), 0.0f) << sample;
}

TEST (OscilloscopePaint, GridAndCentreLineAt900By600)
{
    viewtest::ThemeGuard guard;
    OscilloscopeComponent scope;
    scope.setSize (900, 600);

    // Full scale: the left curve runs along y = 30 and the right along y = 570,
    // clear of every grid line.
    push (scope, std::vector<float> (ring, 1.0f), std::vector<float> (ring, -1.0f));
    const auto image = viewtest::render (scope);
    const auto background = getBackgroundColour();

    // Scanning row 450 finds grid columns every 900 / 10 = 90 pixels, plus the border at 0 and
    // 899.
    std::set<int> litColumns;
    for (int x = 0; x < 900; ++x)
        if (image.getPixelAt (x, 450) != background)
            litColumns.insert (x);
    EXPECT_EQ (litColumns, (std::set<int> { 0, 90, 180, 270, 360, 450, 540, 630, 720, 810, 899 }));

    std::set<int> litRows;
    // Scanning column 850 finds rows every 600 / 6 = 100 pixels and the border at 0 and 599.
    // Pixels within 4 of the curves at 30 and 570 are skipped.
    for (int y = 0; y < 600; ++y)
        if (image.getPixelAt (850, y) != background && std::abs (y - 30) > 4 && std::abs (y - 570) > 4)
            litRows.insert (y);
    EXPECT_EQ (litRows, (std::set<int> { 0, 100, 200, 300, 400, 500, 599 }));

    // A pixel on a plain grid line shows only the grid colour over the background.
    EXPECT_TRUE (pixelNear (image, 90, 450, overGrid (background, 0x26)));
    EXPECT_TRUE (pixelNear (image, 850, 100, overGrid (background, 0x26)));
    // The centre line lies on top of the middle grid line.
    EXPECT_TRUE (pixelNear (image, 850, 300, overGrid (background, 0x26).overlaidWith (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c))));

    // Full scale +1 is 5 % from the top in cyan, -1 is 5 % from the bottom in orange,
    // and both curves reach the right edge.
    for (int x : { 5, 400, 897 })
    {
        // Only the hue is checked here: blue dominates on the cyan curve, red on the orange one.
        const auto top = image.getPixelAt (x, 30), bottom = image.getPixelAt (x, 569);
        EXPECT_GT (top.getBlue(), 150) << x;
        EXPECT_LT (top.getRed(), 60) << x;
        EXPECT_GT (bottom.getRed(), 150) << x;
        EXPECT_LT (bottom.getBlue(), 60) << x;
    }
}

TEST (OscilloscopePaint, GridPositionsAreTruncated)
{
    viewtest::ThemeGuard guard;
    OscilloscopeComponent scope;
    // Grid positions are multiples of 37.9 and 63.17, so only truncation yields the expected sets.
    // For example, 2 · 37.9 = 75.8 gives 75 and 4 · 63.17 = 252.67 gives 252.
    scope.setSize (379, 379);  // columns every 37.9 pixels, rows every 63.17

    push (scope, std::vector<float> (ring, 1.0f));  // both curves near the top
    const auto image = viewtest::render (scope);
    const auto background = getBackgroundColour();

    std::set<int> litColumns, litRows;
    // The scan stops short of the border at 0 and 378. Rows start past 40 because the full-scale
    // curves run near y = 19 (0.05 · 379).
    for (int i = 1; i < 378; ++i)
    {
        if (image.getPixelAt (i, 250) != background)
            litColumns.insert (i);
        if (i > 40 && image.getPixelAt (300, i) != background)
            litRows.insert (i);
    }
    EXPECT_EQ (litColumns, (std::set<int> { 37, 75, 113, 151, 189, 227, 265, 303, 341 }));
    EXPECT_EQ (litRows, (std::set<int> { 63, 126, 189, 252, 315 }));  // centre 189.5 joins row 189
}

// With empty rings both curves lie on the centre line, so the pixel there shows the full layering:
// grid, centre line, cyan glow, cyan line, orange glow, orange line. Orange ends on top.
TEST (OscilloscopePaint, FreshViewDrawsOneFlatLineWithOrangeOnTop)
{
    viewtest::ThemeGuard guard;

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        lightTheme = light;

        OscilloscopeComponent scope;
        scope.setSize (900, 601);  // centre at 300.5, so row 300 lies wholly inside both strokes
        const auto image = viewtest::render (scope);

        const auto background = getBackgroundColour();
        const auto cyan = ViewFrame::channelColour (0), orange = ViewFrame::channelColour (1);
        // 0x26 is the glow alpha and 0xe6 the line alpha of each curve, blended in the order they
        // are stroked.
        const auto expected = overGrid (background, 0x26)
                                  .overlaidWith (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0x4c))
                                  .overlaidWith (cyan.withAlpha ((juce::uint8) 0x26))
                                  .overlaidWith (cyan.withAlpha ((juce::uint8) 0xe6))
                                  .overlaidWith (orange.withAlpha ((juce::uint8) 0x26))
                                  .overlaidWith (orange.withAlpha ((juce::uint8) 0xe6));
        for (int x : { 300, 600, 880 })
            EXPECT_TRUE (pixelNear (image, x, 300, expected, 3));

        // Background follows the theme; the border stays white at alpha 0x14.
        EXPECT_TRUE (pixelNear (image, 400, 50, background, 0));
        EXPECT_TRUE (pixelNear (image, 400, 0, background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x14)), 1));
        EXPECT_TRUE (pixelNear (image, 0, 50, background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x14)), 1));
    }
}

TEST (OscilloscopePaint, EmptySizesPaintNothingVisible)
{
    // Each shape has zero width, zero height, or both.
    for (auto [w, h] : { std::pair { 0, 0 }, { 0, 600 }, { 900, 0 } })
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        OscilloscopeComponent scope;
        push (scope, sine (ring, 100.0));
        scope.setSize (w, h);

        // Clipped to the view's own bounds, as its parent would.
        auto image = viewtest::makeImage (20, 20);
        {
            juce::Graphics g (image);
            // Without this clip, a paint ignoring the empty bounds could still mark the 20 × 20
            // image.
            g.reduceClipRegion (scope.getLocalBounds());
            scope.paint (g);
        }
        // Every pixel must keep ARGB 0, so not even the background may be drawn.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u) << x << ", " << y;
    }
}

// Non-finite samples must paint exactly as the finite values they stand for:
// NaN as 0.0 (centre line), +infinity as +2.0 (top edge), -infinity as -2.0 (bottom edge).
TEST (OscilloscopePaint, NonFiniteSamplesDrawAsCentreOrEdges)
{
    // Maps a sample to the finite value expected to paint identically: NaN becomes 0.0, and each
    // infinity becomes ±2.0, a value sampleToY already clamps to the edge.
    auto finiteStandIn = [] (float v) { return std::isnan (v) ? 0.0f : (std::isinf (v) ? (v > 0 ? 2.0f : -2.0f) : v); };

    struct Case
    {
        const char* name;
        std::function<float (int)> left, right;  // by age, with writeIndex 0
    };

    // The wave stays between 0.1 and 0.9, and the right channel is its negation. Neither channel
    // has a rising crossing, so the window starts at the oldest sample, position 0.
    auto wave = [] (int l) { return 0.5f + 0.4f * std::sin (l * 0.05f); };  // never negative: window from 0

    const Case cases[] = {
        // The window's first point is the oldest sample, position 0.
        { "NaN first point", [=] (int l) { return l == 0 ? notANumber : wave (l); }, [=] (int l) { return l == 0 ? notANumber : -wave (l); } },
        { "infinities first", [=] (int l) { return l == 0 ? infinity : wave (l); }, [=] (int l) { return l == 0 ? -infinity : -wave (l); } },
        { "scattered", [=] (int l) { return l % 97 == 5 ? notANumber : (l % 101 == 7 ? infinity : (l % 89 == 3 ? -infinity : wave (l))); },
                       [=] (int l) { return l % 83 == 1 ? notANumber : (l % 79 == 2 ? -infinity : -wave (l)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OscilloscopeComponent withNonFinite, withStandIns;
        for (auto* scope : { &withNonFinite, &withStandIns })
            scope->setSize (900, 600);

        std::vector<float> left (ring), right (ring), leftStandIn (ring), rightStandIn (ring);
        for (int l = 0; l < ring; ++l)
        {
            left[(size_t) l] = c.left (l);
            right[(size_t) l] = c.right (l);
            leftStandIn[(size_t) l] = finiteStandIn (left[(size_t) l]);
            rightStandIn[(size_t) l] = finiteStandIn (right[(size_t) l]);
        }
        push (withNonFinite, left, right);
        push (withStandIns, leftStandIn, rightStandIn);
        ASSERT_EQ (withNonFinite.findTriggerStart(), withStandIns.findTriggerStart());

        const auto expected = viewtest::render (withStandIns);
        EXPECT_TRUE (sameImage (viewtest::render (withNonFinite), expected));

        // The reference itself shows both curves from the left edge on.
        bool cyanNearLeftEdge = false, orangeNearLeftEdge = false;
        for (int y = 0; y < 600; ++y)
        {
            const auto p = expected.getPixelAt (3, y);
            cyanNearLeftEdge |= p.getBlue() > 150 && p.getRed() < 80;
            orangeNearLeftEdge |= p.getRed() > 150 && p.getBlue() < 80;
        }
        EXPECT_TRUE (cyanNearLeftEdge);
        EXPECT_TRUE (orangeNearLeftEdge);
    }
}
