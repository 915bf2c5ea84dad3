#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// The two layouts a strip of composited curves is written in: the kept
// canvas (RGB, three bytes a pixel) and the window's back buffer (native
// ARGB, four). Each keeps the strip's row of premultiplied colours and,
// beside every byte, what of the opaque pixel under it stays, so that going
// down the strip only the columns with a step are written again; a row is
// then colour + under * kept / 256 per byte.
namespace CurvePixels
{
    constexpr int stripWidth = 16;

    struct Rgb
    {
        static constexpr int bytesPerPixel = 3;
        static constexpr int stripBytes = bytesPerPixel * stripWidth;
        // Reading the background back is what the canvas waits for.
        static constexpr bool prefetchUnder = true;

        alignas (16) juce::uint8 colourRow[stripBytes] = {}, alphaRow[stripBytes] = {};
        alignas (16) juce::uint8 plainRow[stripBytes];

        // A strip of one colour, plain holding 1 << 24 and the canvas's three bytes.
        const juce::uint8* setPlain (juce::uint32 plain) noexcept
        {
            for (int i = 0; i < stripBytes; i += 3)
            {
                plainRow[i] = (juce::uint8) (plain >> 16);
                plainRow[i + 1] = (juce::uint8) (plain >> 8);
                plainRow[i + 2] = (juce::uint8) plain;
            }

            return plainRow;
        }

        void setShade (int offset, juce::uint32 shade) noexcept
        {
            const auto alpha = shade >> 24;
            const juce::uint32 colourBytes = alpha != 0 ? shade : 0;
            const juce::uint32 alphaBytes = 0x010101u * alpha;
            std::memcpy (colourRow + 3 * offset, &colourBytes, 3);
            std::memcpy (alphaRow + 3 * offset, &alphaBytes, 3);
        }

        void blend (juce::uint8* destination, const juce::uint8* under, int columns) const noexcept
        {
            if (columns == stripWidth)
            {
                static_assert (stripBytes % 16 == 0);

                for (int i = 0; i < stripBytes; i += 16)
                    blendBytes (destination + i, under + i, colourRow + i, alphaRow + i);
            }
            else
            {
                for (int i = 0; i < 3 * columns; ++i)
                    destination[i] = (juce::uint8) (colourRow[i] + ((under[i] * (256 - alphaRow[i])) >> 8));
            }
        }

    private:
        using Bytes16 = juce::uint8 __attribute__ ((vector_size (16)));
        using Words16 = juce::uint16 __attribute__ ((vector_size (32)));

        // For 16 channel bytes, each with its own alpha.
        static void blendBytes (juce::uint8* destination, const juce::uint8* under, const juce::uint8* source,
                                const juce::uint8* alpha) noexcept
        {
            Bytes16 d, s, a;
            std::memcpy (&d, under, sizeof (d));
            std::memcpy (&s, source, sizeof (s));
            std::memcpy (&a, alpha, sizeof (a));
            const Words16 kept = (__builtin_convertvector (d, Words16) * (256 - __builtin_convertvector (a, Words16))) >> 8;
            const Bytes16 out = __builtin_convertvector (kept, Bytes16) + s;
            std::memcpy (destination, &out, sizeof (out));
        }
    };

    struct Argb
    {
        static constexpr int bytesPerPixel = 4;
        static constexpr int stripBytes = bytesPerPixel * stripWidth;
        static constexpr bool prefetchUnder = false;

        alignas (16) juce::uint32 shadeRow[stripWidth] = {};
        alignas (16) juce::uint16 keptRow[4 * stripWidth];
        alignas (16) juce::uint32 plainRow[stripWidth];
       #if defined(__SSE2__)
        __m128i plainWords = _mm_setzero_si128();   // a plain pixel's bytes, each in the top of a word
       #endif

        Argb() noexcept { std::fill (std::begin (keptRow), std::end (keptRow), (juce::uint16) 256); }

        const juce::uint8* setPlain (juce::uint32 plain) noexcept
        {
            std::fill (std::begin (plainRow), std::end (plainRow),
                       juce::PixelARGB (0xff, (juce::uint8) plain, (juce::uint8) (plain >> 8), (juce::uint8) (plain >> 16))
                           .getNativeARGB());
           #if defined(__SSE2__)
            plainWords = _mm_unpacklo_epi8 (_mm_setzero_si128(), _mm_load_si128 (reinterpret_cast<const __m128i*> (plainRow)));
           #endif
            return reinterpret_cast<const juce::uint8*> (plainRow);
        }

        void setShade (int offset, juce::uint32 shade) noexcept
        {
            const auto alpha = shade >> 24;
            shadeRow[offset] = alpha != 0 ? shade : 0;
            const juce::uint64 keptShares = (juce::uint64) (256 - alpha) * 0x0001000100010001ull;
            std::memcpy (keptRow + 4 * offset, &keptShares, sizeof (keptShares));
        }

        void blend (juce::uint8* destination, const juce::uint8* under, int columns) const noexcept
        {
           #if defined(__SSE2__)
            if (columns == stripWidth)
            {
                const auto zero = _mm_setzero_si128();

                for (int i = 0; i < stripWidth; i += 4)
                {
                    __m128i low = plainWords, high = plainWords;

                    if (under != reinterpret_cast<const juce::uint8*> (plainRow))
                    {
                        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (under + 4 * i));
                        low = _mm_unpacklo_epi8 (zero, bytes);
                        high = _mm_unpackhi_epi8 (zero, bytes);
                    }

                    // (u << 8) * k >> 16 is u * k >> 8.
                    low = _mm_mulhi_epu16 (low, _mm_load_si128 (reinterpret_cast<const __m128i*> (keptRow + 4 * i)));
                    high = _mm_mulhi_epu16 (high, _mm_load_si128 (reinterpret_cast<const __m128i*> (keptRow + 4 * i + 8)));
                    const auto out = _mm_add_epi8 (_mm_packus_epi16 (low, high),
                                                   _mm_load_si128 (reinterpret_cast<const __m128i*> (shadeRow + i)));
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + 4 * i), out);
                }

                return;
            }
           #endif

            const auto* shadeBytes = reinterpret_cast<const juce::uint8*> (shadeRow);

            for (int i = 0; i < 4 * columns; ++i)
                destination[i] = (juce::uint8) (shadeBytes[i] + ((under[i] * keptRow[i]) >> 8));
        }
    };
}
