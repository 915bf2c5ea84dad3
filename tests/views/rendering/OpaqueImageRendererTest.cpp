/*
 * Checks OpaqueImageRenderer, a low-level graphics context that juce::Graphics draws through,
 * against JUCE's own software renderer. Each parameterised case draws the same random source into
 * two copies of one random picture, once through a plain Graphics on the image and once through
 * the renderer, and requires bit-identical results. A second test runs the static convertRow over
 * every row length from 0 to 41 and checks that nothing past the row is written. A third test
 * calls writeDirectly under several origins, clips, transforms, formats and contexts. It requires
 * the callback to run exactly when the area is wholly the view's own and unscaled, and then to
 * cover exactly that area.
 */
#include "views/rendering/OpaqueImageRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace
{
    // Every byte different, so a pixel taken from the wrong place or with
    // its bytes out of order shows.
    juce::Image patterned (juce::Image::PixelFormat format, int width, int height, int seed)
    {
        // A software image, so BitmapData reaches its pixels in memory. It is not cleared because
        // every pixel is written below.
        juce::Image image (format, width, height, false, juce::SoftwareImageType());
        // Seeded so that each run draws the same picture. The source uses seed 1 and the target
        // seed 2, so the two differ.
        juce::Random random (seed);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()));

        return image;
    }

    // target and source are the pixel formats of the picture drawn on and the image drawn. draw
    // performs the same drawing in both contexts.
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat target, source;
        int sourceWidth, sourceHeight;
        std::function<void (juce::Graphics&, const juce::Image&)> draw;
    };

    // Each case stresses one thing: whole-pixel offsets, clipping, a moved origin, subpixel or
    // scaled transforms, opacity, a path clip, or the pixel formats.
    const Case cases[] = {
        { "whole pixel offset", juce::Image::ARGB, juce::Image::RGB, 37, 23,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageAt (im, 5, 3); } },
        { "partly outside", juce::Image::ARGB, juce::Image::RGB, 61, 40,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageAt (im, -7, -5); g.drawImageAt (im, 30, 20); } },
        { "narrower than a vector", juce::Image::ARGB, juce::Image::RGB, 5, 9,
          [] (juce::Graphics& g, const juce::Image& im) { for (int x = 0; x < 40; x += 6) g.drawImageAt (im, x, x / 2); } },
        { "clip with holes", juce::Image::ARGB, juce::Image::RGB, 50, 40,
          [] (juce::Graphics& g, const juce::Image& im)
          {
              // A rectangular clip with a small rectangular hole and a one-pixel-wide column cut
              // through it.
              g.reduceClipRegion (3, 2, 40, 33);
              g.excludeClipRegion ({ 10, 10, 7, 5 });
              g.excludeClipRegion ({ 20, 0, 1, 50 });
              g.drawImageAt (im, 1, 1);
          } },
        { "origin moved", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.setOrigin ({ 9, 4 }); g.drawImageAt (im, 2, 3); } },
        { "half a pixel", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageTransformed (im, juce::AffineTransform::translation (3.5f, 2.25f)); } },
        { "scaled", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageTransformed (im, juce::AffineTransform::scale (1.5f)); } },
        { "scaled context", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.addTransform (juce::AffineTransform::scale (2.0f)); g.drawImageAt (im, 1, 1); } },
        { "translucent", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.setOpacity (0.5f); g.drawImageAt (im, 4, 4); } },
        { "nearly opaque", juce::Image::ARGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.setOpacity (0.996f); g.drawImageAt (im, 4, 4); } },
        { "clipped to a path", juce::Image::ARGB, juce::Image::RGB, 50, 40,
          [] (juce::Graphics& g, const juce::Image& im)
          {
              juce::Path circle;
              circle.addEllipse (2.0f, 3.0f, 41.0f, 33.0f);
              g.reduceClipRegion (circle);
              g.drawImageAt (im, 0, 0);
          } },
        { "source with alpha", juce::Image::ARGB, juce::Image::ARGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageAt (im, 2, 2); } },
        { "target without alpha", juce::Image::RGB, juce::Image::RGB, 30, 20,
          [] (juce::Graphics& g, const juce::Image& im) { g.drawImageAt (im, 2, 2); } },
    };

    // Lets gtest print a failing Case by its name.
    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    class OpaqueImageRendererCase : public testing::TestWithParam<Case> {};
}

// Whatever is drawn, the picture is the framework's own, to the bit: in the
// cases it copies and in those it hands back.
TEST_P (OpaqueImageRendererCase, DrawsWhatTheFrameworkDraws)
{
    const auto& c = GetParam();
    const auto source = patterned (c.source, c.sourceWidth, c.sourceHeight, 1);
    // The target is 64 x 48, larger than every source, so the offsets and clips fall partly inside
    // it.
    const auto before = patterned (c.target, 64, 48, 2);

    // Two copies of the same starting picture: expected is drawn by the framework and actual
    // through the renderer.
    auto expected = before.createCopy();
    auto actual = before.createCopy();

    {
        juce::Graphics g (expected);
        c.draw (g, source);
    }

    {
        // The origin is zero and the clip is the whole image, matching what a Graphics on the
        // image starts with. The inner scope ends the Graphics and the renderer before the pixels
        // are read.
        OpaqueImageRenderer renderer (actual, {}, actual.getBounds());
        juce::Graphics g (renderer);
        c.draw (g, source);
    }

    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    int differing = 0, changed = 0;

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            differing += e.getPixelColour (x, y) != a.getPixelColour (x, y) ? 1 : 0;
            // Counts pixels the framework changed. This catches a case whose drawing is wholly
            // clipped away and would otherwise pass trivially.
            changed += e.getPixelColour (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differing, 0) << c.name;
    EXPECT_GT (changed, 0) << c.name << ": the case drew nothing, so it shows nothing";
}

INSTANTIATE_TEST_SUITE_P (Drawings, OpaqueImageRendererCase, testing::ValuesIn (cases),
                          [] (const testing::TestParamInfo<Case>& param)
                          {
                              // gtest test names may not contain spaces, so each space becomes an
                              // underscore.
                              auto name = juce::String (param.param.name).replaceCharacter (' ', '_');
                              return name.toStdString();
                          });

// Every row length, so that both the vector body and the tail are exercised
// at every split between them.
TEST (OpaqueImageRenderer, ConvertsRowsOfEveryLength)
{
    juce::Random random (3);

    // n runs from 0 to 41, so a row of each length is converted once.
    for (int n = 0; n <= 41; ++n)
    {
        // The source has one spare pixel and the target two. Only n pixels are converted, so the
        // spare ones reveal any read or write past the row.
        std::vector<juce::PixelRGB> source ((size_t) n + 1);
        std::vector<juce::PixelARGB> expected ((size_t) n + 2), actual ((size_t) n + 2);

        for (auto& p : source)
            p.setARGB (0xff, (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256));

        // Alpha 0x12 and a blue equal to the index make every untouched target pixel distinct, so
        // a shifted write shows.
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i].setARGB (0x12, 0x34, 0x56, (juce::uint8) i);

        actual = expected;

        for (int i = 0; i < n; ++i)
            expected[(size_t) i].set (source[(size_t) i]);

        OpaqueImageRenderer::convertRow (actual.data(), source.data(), n);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ (actual[i].getNativeARGB(), expected[i].getNativeARGB()) << "row of " << n << ", pixel " << i;
    }
}

// A view may write its pixels straight into the image only where nothing of
// its area is clipped away and its pixels map one to one; it then gets
// exactly its area.
TEST (OpaqueImageRenderer, WritesDirectlyOnlyWhereTheWholeAreaIsItsOwn)
{
    // ownRenderer chooses OpaqueImageRenderer over the framework's software renderer. prepare sets
    // up origin, clip or transform. expectDirect and expectedOrigin give the outcome.
    struct Setting
    {
        const char* name;
        juce::Image::PixelFormat target;
        bool ownRenderer;
        std::function<void (juce::Graphics&)> prepare;
        bool expectDirect;
        juce::Point<int> expectedOrigin;
    };

    // A 20 x 10 area at the view's origin, inside a 50 x 40 image.
    const juce::Rectangle<int> area (0, 0, 20, 10);
    const Setting settings[] = {
        { "whole image", juce::Image::ARGB, true, [] (juce::Graphics&) {}, true, { 0, 0 } },
        { "origin moved", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.setOrigin ({ 7, 5 }); }, true, { 7, 5 } },
        { "clip around the area", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 21, 10); }, true, { 0, 0 } },
        { "a hole in the area", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.excludeClipRegion ({ 19, 9, 1, 1 }); }, false, {} },
        { "area cut by the clip", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.reduceClipRegion (1, 0, 30, 30); }, false, {} },
        { "off the image", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.setOrigin ({ 40, 0 }); }, false, {} },
        { "scaled", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); }, false, {} },
        { "half a pixel along", juce::Image::ARGB, true, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); }, false, {} },
        { "target without alpha", juce::Image::RGB, true, [] (juce::Graphics&) {}, false, {} },
        { "the framework's renderer", juce::Image::ARGB, false, [] (juce::Graphics&) {}, false, {} },
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        // Cleared, so any red pixel can only have come from the callback.
        juce::Image image (setting.target, 50, 40, true, juce::SoftwareImageType());
        std::unique_ptr<juce::LowLevelGraphicsContext> context;

        if (setting.ownRenderer)
            context = std::make_unique<OpaqueImageRenderer> (image, juce::Point<int>(), juce::RectangleList<int> (image.getBounds()));
        else
            context = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image);

        juce::Graphics g (*context);
        setting.prepare (g);
        bool called = false;

        // writeDirectly reports whether it ran the callback. The callback fills every pixel it is
        // handed with red.
        const bool direct = OpaqueImageRenderer::writeDirectly (g, area, [&] (const juce::Image::BitmapData& pixels)
        {
            called = true;
            EXPECT_EQ (pixels.width, area.getWidth());
            EXPECT_EQ (pixels.height, area.getHeight());

            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    pixels.setPixelColour (x, y, juce::Colours::red);
        });

        EXPECT_EQ (direct, setting.expectDirect);
        EXPECT_EQ (called, setting.expectDirect);

        if (setting.expectDirect)
        {
            // The area moved by the origin. For origin (7, 5), pixels 7 to 26 across and 5 to 14
            // down must be red.
            const auto written = area + setting.expectedOrigin;
            int wrong = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    wrong += (image.getPixelAt (x, y) == juce::Colours::red) != written.contains (x, y) ? 1 : 0;

            EXPECT_EQ (wrong, 0);
        }
    }
}
