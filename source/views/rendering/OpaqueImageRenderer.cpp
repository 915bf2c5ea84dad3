/*
 * Copies an opaque RGB image into an ARGB target a row at a time, and hands a view the target's
 * own pixels, whenever the saved state allows it: a rectangle-list clip, a whole-pixel shift,
 * packed pixel strides. drawImage and writeDirectly both read the renderer's current saved state
 * (clip, transform, target image), and both fall back (to the framework's drawImage, or a false
 * return) as soon as any condition fails. convertRow picks the shuffled conversion once per
 * process when the processor has SSSE3.
 */
#include "OpaqueImageRenderer.h"

#include <cmath>

#if defined(__GNUC__) && defined(__x86_64__)
 #include <tmmintrin.h>
#endif

namespace
{
    // Used for whole rows when shuffling is unavailable, and for the tail of each shuffled row.
    void convertRowPlain (juce::PixelARGB* destination, const juce::PixelRGB* source, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            destination[i].set (source[i]);
    }

   #if defined(__GNUC__) && defined(__x86_64__)
    // Four pixels per shuffle; a load reads 16 bytes, so the last few pixels
    // of a row, whose load would run past it, go the plain way.
    __attribute__ ((target ("ssse3"))) void convertRowShuffled (juce::PixelARGB* destination,
                                                                 const juce::PixelRGB* source, int n) noexcept
    {
        static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4);
        const auto* from = reinterpret_cast<const juce::uint8*> (source);
        auto* to = reinterpret_cast<juce::uint8*> (destination);
        const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        // Or-ing this sets each widened pixel's top byte, its alpha, to 0xff.
        const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
        int i = 0;

        // A load at pixel i reads bytes 3i to 3i + 15, which run into pixel i + 5, so six pixels
        // must remain. For n = 10 the loop runs at i = 0 and i = 4, then stops at i = 8, leaving
        // pixels 8 and 9 to the plain loop.
        for (; i + 6 <= n; i += 4)
        {
            const auto rgb = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + 3 * i));
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + 4 * i), _mm_or_si128 (_mm_shuffle_epi8 (rgb, spread), opaque));
        }

        // At most five pixels remain here, or all n when the row is shorter than six.
        convertRowPlain (destination + i, source + i, n - i);
    }

    // Asked at the first row, not while statics are made: the processor's
    // features are read by a constructor of their own.
    bool canShuffle() noexcept
    {
        static const bool supported = __builtin_cpu_supports ("ssse3") != 0;
        return supported;
    }
   #endif

    // A shift by whole pixels, small enough to convert to int, and nothing else.
    bool isWholePixelShift (const juce::AffineTransform& t) noexcept
    {
        // The 1e6 bound keeps the later int casts in range; a NaN offset fails the floor
        // comparisons and is rejected.
        return t.mat00 == 1.0f && t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat11 == 1.0f
               && t.mat02 == std::floor (t.mat02) && t.mat12 == std::floor (t.mat12)
               && std::abs (t.mat02) < 1.0e6f && std::abs (t.mat12) < 1.0e6f;
    }
}

void OpaqueImageRenderer::convertRow (juce::PixelARGB* destination, const juce::PixelRGB* source, int n) noexcept
{
   #if defined(__GNUC__) && defined(__x86_64__)
    if (canShuffle())
        return convertRowShuffled (destination, source, n);
   #endif

    convertRowPlain (destination, source, n);
}

void OpaqueImageRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    auto& state = *stack;
    // This is null for any clip that is not a list of rectangles, which then goes to the
    // framework.
    const auto* clipRectangles = dynamic_cast<const State::RectangleListRegionType*> (state.clip.get());
    // This is the context's own shift composed with the one given for this image.
    const auto t = state.transform.getTransformWith (transform);

    // Cases where the framework copies pixel for pixel: a whole pixel offset,
    // full opacity, a clip of rectangles.
    const bool straightCopy = clipRectangles != nullptr && image.isValid()
                              && image.getFormat() == juce::Image::RGB && state.image.getFormat() == juce::Image::ARGB
                              && state.fillType.colour.getAlpha() == 0xff && isWholePixelShift (t);

    if (! straightCopy)
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }

    const int x = (int) t.mat02, y = (int) t.mat12;
    // Only the part on the target image is copied; the clip rectangles narrow it further below.
    const auto area = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()).getIntersection (state.image.getBounds());

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData to (state.image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);

    // convertRow assumes tightly packed 3-byte and 4-byte pixels.
    if (to.pixelStride != (int) sizeof (juce::PixelARGB) || from.pixelStride != (int) sizeof (juce::PixelRGB))
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }

    for (const auto& rectangle : clipRectangles->clip)
    {
        const auto part = rectangle.getIntersection (area);

        // The source row and column are the target's, minus the image's offset (x, y).
        for (int row = part.getY(); row < part.getBottom(); ++row)
            convertRow (reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (part.getX(), row)),
                        reinterpret_cast<const juce::PixelRGB*> (from.getPixelPointer (part.getX() - x, row - y)),
                        part.getWidth());
    }
}

bool OpaqueImageRenderer::writeDirectly (juce::Graphics& g, juce::Rectangle<int> area,
                                         const std::function<void (const juce::Image::BitmapData&)>& write)
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;
    // Any other kind of context, or an empty area, means the caller must draw its own way.
    auto* renderer = dynamic_cast<OpaqueImageRenderer*> (&g.getInternalContext());

    if (renderer == nullptr || area.isEmpty())
        return false;

    auto& state = *renderer->stack;
    const auto* clipRectangles = dynamic_cast<const State::RectangleListRegionType*> (state.clip.get());
    // Unlike drawImage, only the context's transform applies here, since area is already in g's
    // coordinates.
    const auto t = state.transform.getTransform();

    if (clipRectangles == nullptr || state.image.getFormat() != juce::Image::ARGB || ! isWholePixelShift (t))
        return false;

    const auto onImage = area.translated ((int) t.mat02, (int) t.mat12);

    // write sets pixels with no clipping of its own, so the whole area must be both on the image
    // and inside the clip.
    if (! state.image.getBounds().contains (onImage) || ! clipRectangles->clip.containsRectangle (onImage))
        return false;

    const juce::Image::BitmapData pixels (state.image, onImage.getX(), onImage.getY(), onImage.getWidth(),
                                          onImage.getHeight(), juce::Image::BitmapData::readWrite);

    if (pixels.pixelStride != (int) sizeof (juce::PixelARGB))
        return false;

    write (pixels);
    return true;
}
