#include "views/StrokeExtents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The vector helpers below take and return vectors wider than the baseline
// ones; they are always inlined into code built for those vectors, so no
// call ever passes one and the ABI note does not apply.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // The stroker drops segments shorter than this (0.01 px) by joining them
    // to the next one.
    constexpr float minSegmentLengthSquared = 0.0001f;

    // A convex quadrilateral (a triangle repeats a vertex) as the lines of its
    // edges, each bounding y from above or from below along x, over the
    // samples its x range holds. Every edge keeps its own anchor and slope so
    // that each sample's bound is computed exactly as a polygon scan would.
    struct Bounds
    {
        float x[4], y[4], slope[4];
        // min (line, lowerCap) is the line where it bounds from below and
        // -inf elsewhere; max (line, upperCap) likewise from above.
        float lowerCap[4], upperCap[4];
        int first, last;
    };

    [[gnu::always_inline]] inline void setUpBounds (const float (&vx)[4], const float (&vy)[4], float samplesPerPixel,
                                                    int numSamples, Bounds& b)
    {
        float minX = vx[0], maxX = vx[0], twiceArea = 0.0f;

        for (int i = 0; i < 4; ++i)
        {
            const int q = (i + 1) & 3;
            minX = std::min (minX, vx[i]);
            maxX = std::max (maxX, vx[i]);
            twiceArea += vx[i] * vy[q] - vx[q] * vy[i];
        }

        const float firstSample = std::ceil (minX * samplesPerPixel - 0.5f);
        const float lastSample = std::floor (maxX * samplesPerPixel - 0.5f);
        const auto lastIndex = (float) (numSamples - 1);

        // Clamped in float first: coordinates far outside the view would not
        // fit an int.
        b.first = firstSample > 0.0f ? (firstSample <= lastIndex ? (int) firstSample : numSamples) : 0;
        b.last = lastSample < lastIndex ? (lastSample >= 0.0f ? (int) lastSample : -1) : numSamples - 1;

        if (twiceArea == 0.0f)
            b.last = -1;

        const bool clockwise = twiceArea > 0.0f;

        for (int i = 0; i < 4; ++i)
        {
            const int q = (i + 1) & 3;
            const float dx = vx[q] - vx[i];
            const float slope = (vy[q] - vy[i]) / dx;

            // A vertical edge lies at the polygon's leftmost or rightmost x,
            // which the sample range already respects.
            const bool used = ! (std::abs (dx) < 1.0e-6f);
            const bool lower = clockwise == (dx > 0.0f);
            b.x[i] = used ? vx[i] : 0.0f;
            b.y[i] = used ? vy[i] : 0.0f;
            b.slope[i] = used ? slope : 0.0f;
            b.lowerCap[i] = used && lower ? infinity : -infinity;
            b.upperCap[i] = used && ! lower ? -infinity : infinity;
        }
    }

    // The per-sample work on Lanes consecutive samples at once: Floats is a
    // vector of that many floats, or a plain float.
    template <typename Floats>
    struct Lanes
    {
        static constexpr int count = (int) (sizeof (Floats) / sizeof (float));

        [[gnu::always_inline]] static Floats broadcast (float value) noexcept
        {
            return Floats {} + value;
        }

        [[gnu::always_inline]] static Floats load (const float* source) noexcept
        {
            Floats v;
            std::memcpy (&v, source, sizeof (v));
            return v;
        }

        [[gnu::always_inline]] static void store (float* destination, Floats v) noexcept
        {
            std::memcpy (destination, &v, sizeof (v));
        }

        [[gnu::always_inline]] static Floats min (Floats a, Floats b) noexcept { return a < b ? a : b; }
        [[gnu::always_inline]] static Floats max (Floats a, Floats b) noexcept { return a > b ? a : b; }

        [[gnu::always_inline]] static Floats offsets() noexcept
        {
            float values[(size_t) count];
            for (int i = 0; i < count; ++i)
                values[i] = (float) i;
            return load (values);
        }

        // Narrows [lo, hi] to the polygon's cross-section at x, the samples
        // outside its range or its cross-section left empty.
        [[gnu::always_inline]] static void crossSection (const Bounds& b, Floats x, Floats index, Floats& lo, Floats& hi) noexcept
        {
            lo = broadcast (-infinity);
            hi = broadcast (infinity);

            for (int i = 0; i < 4; ++i)
            {
                const Floats y = broadcast (b.y[i]) + (x - broadcast (b.x[i])) * broadcast (b.slope[i]);
                lo = max (lo, min (y, broadcast (b.lowerCap[i])));
                hi = min (hi, max (y, broadcast (b.upperCap[i])));
            }

            const auto inside = lo < hi && index >= broadcast ((float) b.first) && index <= broadcast ((float) b.last);
            lo = inside ? lo : broadcast (infinity);
            hi = inside ? hi : broadcast (-infinity);
        }

        // Widens top and bottom over the samples of both polygons (the second
        // may be empty).
        [[gnu::always_inline]] static void cover (const Bounds& quad, const Bounds* wedge, float samplesPerPixel,
                                                  int numSamples, float* top, float* bottom) noexcept
        {
            int first = quad.first <= quad.last ? quad.first : numSamples;
            int last = quad.first <= quad.last ? quad.last : -1;

            if (wedge != nullptr)
            {
                first = std::min (first, wedge->first);
                last = std::max (last, wedge->last);
            }

            // Blocks at multiples of the lane count, so that the neighbouring
            // segments' loads meet these stores whole.
            const float sampleWidth = 1.0f / samplesPerPixel;
            const Floats lane = offsets();

            for (int start = first - first % count; start <= last; start += count)
            {
                const Floats index = broadcast ((float) start) + lane;
                const Floats x = (index + broadcast (0.5f)) * broadcast (sampleWidth);
                Floats lo, hi;
                crossSection (quad, x, index, lo, hi);

                if (wedge != nullptr)
                {
                    Floats wedgeLo, wedgeHi;
                    crossSection (*wedge, x, index, wedgeLo, wedgeHi);
                    lo = min (lo, wedgeLo);
                    hi = max (hi, wedgeHi);
                }

                if (start + count <= numSamples)
                {
                    store (top + start, min (load (top + start), lo));
                    store (bottom + start, max (load (bottom + start), hi));
                }
                else
                {
                    float tops[(size_t) count], bottoms[(size_t) count];
                    store (tops, lo);
                    store (bottoms, hi);

                    for (int i = 0; start + i < numSamples; ++i)
                    {
                        top[start + i] = std::min (top[start + i], tops[i]);
                        bottom[start + i] = std::max (bottom[start + i], bottoms[i]);
                    }
                }
            }
        }
    };

    template <typename Floats>
    [[gnu::always_inline]] inline void trace (const std::vector<StrokeExtents::KeptPoint>& kept, float halfWidth,
                                              int samplesPerPixel, int numColumns, float* top, float* bottom)
    {
        const int numSamples = numColumns * samplesPerPixel;

        if (numSamples <= 0)
            return;

        std::fill (top, top + numSamples, infinity);
        std::fill (bottom, bottom + numSamples, -infinity);

        const int numKept = (int) kept.size();
        const auto perPixel = (float) samplesPerPixel;
        const float maxMitreExtension = 6.0f * halfWidth;

        // The unit direction of the segment before the current one.
        float beforeX = 0.0f, beforeY = 0.0f;

        for (int k = 0; k + 1 < numKept; ++k)
        {
            const auto& p0 = kept[(size_t) k];
            const auto& p1 = kept[(size_t) k + 1];

            // The segment: a rectangle with butt ends.
            Bounds quad;
            {
                const float scale = halfWidth / p0.length;
                const float nx = p0.dy * scale, ny = -p0.dx * scale;
                const float vx[] = { p0.x + nx, p1.x + nx, p1.x - nx, p0.x - nx };
                const float vy[] = { p0.y + ny, p1.y + ny, p1.y - ny, p0.y - ny };
                setUpBounds (vx, vy, perPixel, numSamples, quad);
            }

            const float afterX = p0.dx / p0.length, afterY = p0.dy / p0.length;

            // The joint at the segment's start: on the outside of the turn a
            // mitre, or a bevel where the mitre would reach further than
            // three thicknesses beyond the corner.
            Bounds wedge;
            bool hasWedge = false;

            if (k > 0)
            {
                const auto& before = kept[(size_t) k - 1];
                const float cross = before.dx * p0.dy - before.dy * p0.dx;

                if (cross != 0.0f)
                {
                    // The outer side is the one the path turns away from.
                    const float side = cross > 0.0f ? halfWidth : -halfWidth;
                    const float cornerAX = p0.x + beforeY * side, cornerAY = p0.y - beforeX * side;
                    const float cornerBX = p0.x + afterY * side, cornerBY = p0.y - afterX * side;

                    const float cosTurn = beforeX * afterX + beforeY * afterY;
                    const float extension = halfWidth * std::sqrt (std::max (0.0f, (1.0f - cosTurn) / (1.0f + cosTurn)));
                    const bool mitre = extension > 0.0f && extension < maxMitreExtension;

                    // A bevel is the triangle of the corner and the two
                    // outer corners; its third vertex repeats the last.
                    const float vx[] = { p0.x, cornerAX, mitre ? cornerAX + beforeX * extension : cornerBX, cornerBX };
                    const float vy[] = { p0.y, cornerAY, mitre ? cornerAY + beforeY * extension : cornerBY, cornerBY };
                    setUpBounds (vx, vy, perPixel, numSamples, wedge);
                    hasWedge = wedge.first <= wedge.last;
                }
            }

            Lanes<Floats>::cover (quad, hasWedge ? &wedge : nullptr, perPixel, numSamples, top, bottom);
            beforeX = afterX;
            beforeY = afterY;
        }
    }

   #if defined(__GNUC__)
    using Floats4 = float __attribute__ ((vector_size (16)));
   #endif

   #if defined(__GNUC__) && defined(__x86_64__)
    using Floats8 = float __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx2"))) void traceEightWide (const std::vector<StrokeExtents::KeptPoint>& kept,
                                                          float halfWidth, int samplesPerPixel, int numColumns,
                                                          float* top, float* bottom)
    {
        trace<Floats8> (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
    }

    bool hasEightWide() noexcept
    {
        static const bool supported = __builtin_cpu_supports ("avx2") != 0;
        return supported;
    }
   #endif
}

namespace StrokeExtents
{
    void keepPoints (const float* x, const float* y, int numPoints, std::vector<KeptPoint>& kept)
    {
        kept.clear();

        for (int i = 0; i < numPoints; ++i)
        {
            if (! (std::isfinite (x[i]) && std::isfinite (y[i])))
                continue;

            KeptPoint point { x[i], y[i], 0.0f, 0.0f, 0.0f };

            if (! kept.empty())
            {
                auto& last = kept.back();
                const float dx = point.x - last.x, dy = point.y - last.y;

                if (dx * dx + dy * dy <= minSegmentLengthSquared)
                    continue;

                last.dx = dx;
                last.dy = dy;
                last.length = std::sqrt (dx * dx + dy * dy);
            }

            kept.push_back (point);
        }
    }

    int widestLanes() noexcept
    {
       #if defined(__GNUC__) && defined(__x86_64__)
        if (hasEightWide())
            return 8;
       #endif
       #if defined(__GNUC__)
        return 4;
       #else
        return 1;
       #endif
    }

    void traceStroke (const std::vector<KeptPoint>& kept, float halfWidth, int samplesPerPixel, int numColumns,
                      float* top, float* bottom)
    {
        traceStroke (kept, halfWidth, samplesPerPixel, numColumns, top, bottom, widestLanes());
    }

    void traceStroke (const std::vector<KeptPoint>& kept, float halfWidth, int samplesPerPixel, int numColumns,
                      float* top, float* bottom, int lanes)
    {
       #if defined(__GNUC__) && defined(__x86_64__)
        if (lanes >= 8 && hasEightWide())
            return traceEightWide (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
       #endif
       #if defined(__GNUC__)
        if (lanes >= 4)
            return trace<Floats4> (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
       #endif
        trace<float> (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
    }
}
