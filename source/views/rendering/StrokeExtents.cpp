#include "StrokeExtents.h"

#include "CurveStroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

// The vector helpers below return vectors wider than the baseline ones (and
// take them by reference); they are always inlined into code built for
// those vectors, so no call ever returns one and the ABI warning does not
// apply.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // The outlines below are those of these joints and ends only.
    static_assert (CurveStroke::joint == juce::PathStrokeType::mitered && CurveStroke::ends == juce::PathStrokeType::butt);

    // The stroker drops segments this short by joining them to the next one.
    constexpr float minSegmentLengthSquared = CurveStroke::shortestSegmentSquared;

    // Segments whose outlines are set up together before they are drawn.
    constexpr int chunkLength = 64;

    // Everything below works on Lanes<Floats, Ints>::count segments or
    // samples at once: Floats is a vector of floats (or a plain float) and
    // Ints the integers of the same count.
    //
    // Each outline is reduced to the lines of its edges, and each sample's
    // extent to the same sums and products a scan of the polygon would make:
    // the extents come out the same, bit for bit, whichever the vectors.
    template <typename Floats, typename Ints>
    struct Lanes
    {
        static constexpr int count = (int) (sizeof (Floats) / sizeof (float));
        using Mask = decltype (Floats {} < Floats {});

        // (Adding to zeros would not fold away: 0 + -0 is +0.)
        [[gnu::always_inline]] static Floats broadcast (float value) noexcept { return value - Floats {}; }
        [[gnu::always_inline]] static Ints broadcastInt (int value) noexcept  { return value - Ints {}; }

        template <typename Vector, typename Value>
        [[gnu::always_inline]] static Vector load (const Value* source) noexcept
        {
            Vector v;
            std::memcpy (&v, source, sizeof (v));
            return v;
        }

        template <typename Vector, typename Value>
        [[gnu::always_inline]] static void store (Value* destination, const Vector& v) noexcept
        {
            std::memcpy (destination, &v, sizeof (v));
        }

        // As the SSE instructions: the second operand where either is NaN.
        [[gnu::always_inline]] static Floats min (const Floats& a, const Floats& b) noexcept { return a < b ? a : b; }
        [[gnu::always_inline]] static Floats max (const Floats& a, const Floats& b) noexcept { return a > b ? a : b; }

        [[gnu::always_inline]] static Ints toInts (const Floats& v) noexcept
        {
            if constexpr (count == 1)
                return (int) v;
            else
                return __builtin_convertvector (v, Ints);
        }

        [[gnu::always_inline]] static Floats toFloats (const Ints& v) noexcept
        {
            if constexpr (count == 1)
                return (float) v;
            else
                return __builtin_convertvector (v, Floats);
        }

        [[gnu::always_inline]] static Floats squareRoot (const Floats& v) noexcept
        {
            float values[(size_t) count];
            store (values, v);

           #if defined(__SSE__)
            if constexpr (count % 4 == 0)
            {
                for (int i = 0; i < count; i += 4)
                    _mm_storeu_ps (values + i, _mm_sqrt_ps (_mm_loadu_ps (values + i)));

                return load<Floats> (values);
            }
           #endif

            for (auto& value : values)
                value = std::sqrt (value);

            return load<Floats> (values);
        }

        [[gnu::always_inline]] static bool anyLane (const Mask& mask) noexcept
        {
            if constexpr (count == 1)
            {
                return mask;
            }
            else
            {
                int lanes[(size_t) count];
                store (lanes, mask);
                int any = 0;
                for (auto lane : lanes)
                    any |= lane;
                return any != 0;
            }
        }

        [[gnu::always_inline]] static Floats offsets() noexcept
        {
            float values[(size_t) count];
            for (int i = 0; i < count; ++i)
                values[i] = (float) i;
            return load<Floats> (values);
        }

        // A convex quadrilateral (a triangle repeats a vertex) per lane, as
        // the lines of its edges: each bounds y from below, from above, or,
        // where vertical, not at all; and the samples its x range holds.
        struct Edges
        {
            Floats x[4], y[4], slope[4];
            Mask lower[4], upper[4];
            Ints first, last;
        };

        [[gnu::always_inline]] static void setUpEdges (const Floats (&vx)[4], const Floats (&vy)[4], float samplesPerPixel,
                                                       int numSamples, Edges& e) noexcept
        {
            Floats minX = vx[0], maxX = vx[0], twiceArea = broadcast (0.0f);

            for (int i = 0; i < 4; ++i)
            {
                const int q = (i + 1) & 3;
                minX = min (minX, vx[i]);
                maxX = max (maxX, vx[i]);
                twiceArea = twiceArea + (vx[i] * vy[q] - vx[q] * vy[i]);
            }

            // ceil and floor, clamped in float first: coordinates far outside
            // the view would not fit an int.
            const Floats firstSample = min (max (minX * samplesPerPixel - 0.5f, broadcast (-1.0f)),
                                            broadcast ((float) numSamples));
            const Floats lastSample = min (max (maxX * samplesPerPixel - 0.5f, broadcast (-1.0f)),
                                           broadcast ((float) (numSamples - 1)));
            const Ints firstTruncated = toInts (firstSample), lastTruncated = toInts (lastSample);
            const Ints one = broadcastInt (1), zero = broadcastInt (0);
            const Ints first = firstTruncated + (toFloats (firstTruncated) < firstSample ? one : zero);
            const Ints last = lastTruncated - (toFloats (lastTruncated) > lastSample ? one : zero);

            e.first = first > zero ? first : zero;
            e.last = twiceArea == broadcast (0.0f) ? broadcastInt (-1) : last;

            const auto clockwise = twiceArea > broadcast (0.0f);

            for (int i = 0; i < 4; ++i)
            {
                const int q = (i + 1) & 3;
                const Floats dx = vx[q] - vx[i];

                // A vertical edge lies at the polygon's leftmost or rightmost
                // x, which the sample range already respects.
                const auto used = ! ((dx < broadcast (0.0f) ? -dx : dx) < broadcast (1.0e-6f));
                const auto lower = clockwise == (dx > broadcast (0.0f));
                e.x[i] = vx[i];
                e.y[i] = vy[i];
                e.slope[i] = used ? (vy[q] - vy[i]) / dx : broadcast (0.0f);
                e.lower[i] = used & lower;
                e.upper[i] = used & ! lower;
            }
        }

        // The outlines of a chunk of segments, each lane of a vector one
        // segment, laid out for the drawing to read one segment at a time.
        struct Chunk
        {
            // A segment's rectangle as its two lines bounding from below (0,
            // 1) and its two from above (2, 3): opposite edges are parallel,
            // so at most one of each pair bounds from below and one from above.
            float quadX[4][chunkLength], quadY[4][chunkLength], quadSlope[4][chunkLength];
            int quadFirst[chunkLength], quadLast[chunkLength];

            // The joint at a segment's start. min (line, lowerCap) is the line
            // where it bounds from below and -inf elsewhere; max (line,
            // upperCap) likewise from above.
            float wedgeX[4][chunkLength], wedgeY[4][chunkLength], wedgeSlope[4][chunkLength];
            float wedgeLowerCap[4][chunkLength], wedgeUpperCap[4][chunkLength];
            int wedgeFirst[chunkLength], wedgeLast[chunkLength];
        };

        // The kept points of a chunk by coordinate, from the point before the
        // chunk's first segment to the end of its last one.
        struct Points
        {
            static constexpr int length = chunkLength + 2;
            float x[length], y[length], dx[length], dy[length], segmentLength[length];
        };

        [[gnu::always_inline]] static void setUpChunk (const Points& p, int numSegments, float halfWidth, float samplesPerPixel, int numSamples,
                                Chunk& c) noexcept
        {
            const float maxMitreExtension = CurveStroke::mitreLimitInThicknesses * (2.0f * halfWidth);
            const Floats negativeInfinity = broadcast (-infinity), positiveInfinity = broadcast (infinity);

            for (int s = 0; s < numSegments; s += count)
            {
                // Lane i is segment s + i, from point s + i + 1 to the next;
                // point s + i came before it.
                const Floats x0 = load<Floats> (p.x + s + 1), y0 = load<Floats> (p.y + s + 1);
                const Floats x1 = load<Floats> (p.x + s + 2), y1 = load<Floats> (p.y + s + 2);
                const Floats dx = load<Floats> (p.dx + s + 1), dy = load<Floats> (p.dy + s + 1);
                const Floats length = load<Floats> (p.segmentLength + s + 1);

                // The segment: a rectangle with butt ends.
                {
                    const Floats scale = halfWidth / length;
                    const Floats nx = dy * scale, ny = -dx * scale;
                    const Floats vx[] = { x0 + nx, x1 + nx, x1 - nx, x0 - nx };
                    const Floats vy[] = { y0 + ny, y1 + ny, y1 - ny, y0 - ny };
                    Edges e;
                    setUpEdges (vx, vy, samplesPerPixel, numSamples, e);

                    for (int pair = 0; pair < 2; ++pair)
                    {
                        const int a = pair, b = pair + 2;
                        store (c.quadX[pair] + s, e.lower[a] ? e.x[a] : e.x[b]);
                        store (c.quadY[pair] + s, e.lower[a] ? e.y[a] : (e.lower[b] ? e.y[b] : negativeInfinity));
                        store (c.quadSlope[pair] + s, e.lower[a] ? e.slope[a] : (e.lower[b] ? e.slope[b] : broadcast (0.0f)));
                        store (c.quadX[pair + 2] + s, e.upper[a] ? e.x[a] : e.x[b]);
                        store (c.quadY[pair + 2] + s, e.upper[a] ? e.y[a] : (e.upper[b] ? e.y[b] : positiveInfinity));
                        store (c.quadSlope[pair + 2] + s, e.upper[a] ? e.slope[a] : (e.upper[b] ? e.slope[b] : broadcast (0.0f)));
                    }

                    store (c.quadFirst + s, e.first);
                    store (c.quadLast + s, e.last);
                }

                // The joint: on the outside of the turn a mitre, or a bevel
                // where the mitre would reach further than three thicknesses
                // beyond the corner.
                {
                    const Floats beforeDx = load<Floats> (p.dx + s), beforeDy = load<Floats> (p.dy + s);
                    const Floats beforeLength = load<Floats> (p.segmentLength + s);
                    const Floats cross = beforeDx * dy - beforeDy * dx;

                    // Straight runs (a flat trace, a constant slope) turn
                    // nowhere: their joints need no outline.
                    if (! anyLane (cross != broadcast (0.0f)))
                    {
                        store (c.wedgeFirst + s, broadcastInt (0));
                        store (c.wedgeLast + s, broadcastInt (-1));
                        continue;
                    }
                    const Floats ax = beforeDx / beforeLength, ay = beforeDy / beforeLength;
                    const Floats bx = dx / length, by = dy / length;

                    // The outer side is the one the path turns away from.
                    const Floats side = cross > broadcast (0.0f) ? broadcast (halfWidth) : broadcast (-halfWidth);
                    const Floats cornerAX = x0 + ay * side, cornerAY = y0 - ax * side;
                    const Floats cornerBX = x0 + by * side, cornerBY = y0 - bx * side;

                    const Floats cosTurn = ax * bx + ay * by;
                    const Floats extension = halfWidth * squareRoot (max ((1.0f - cosTurn) / (1.0f + cosTurn), broadcast (0.0f)));
                    const auto mitre = (extension > broadcast (0.0f)) & (extension < broadcast (maxMitreExtension));

                    // A bevel is the triangle of the corner and the two outer
                    // corners; its third vertex repeats the last.
                    const Floats vx[] = { x0, cornerAX, mitre ? cornerAX + ax * extension : cornerBX, cornerBX };
                    const Floats vy[] = { y0, cornerAY, mitre ? cornerAY + ay * extension : cornerBY, cornerBY };
                    Edges e;
                    setUpEdges (vx, vy, samplesPerPixel, numSamples, e);

                    for (int i = 0; i < 4; ++i)
                    {
                        store (c.wedgeX[i] + s, e.x[i]);
                        store (c.wedgeY[i] + s, e.y[i]);
                        store (c.wedgeSlope[i] + s, e.slope[i]);
                        store (c.wedgeLowerCap[i] + s, e.lower[i] ? positiveInfinity : negativeInfinity);
                        store (c.wedgeUpperCap[i] + s, e.upper[i] ? negativeInfinity : positiveInfinity);
                    }

                    store (c.wedgeFirst + s, e.first);
                    store (c.wedgeLast + s, cross == broadcast (0.0f) ? broadcastInt (-1) : e.last);
                }
            }
        }

        // A joint's cross-section: each edge's line, capped to bound one side.
        struct WedgeSection
        {
            const Chunk& c;
            int s;

            [[gnu::always_inline]] void operator() (const Floats& x, Floats& lo, Floats& hi) const noexcept
            {
                lo = broadcast (-infinity);
                hi = broadcast (infinity);

                for (int i = 0; i < 4; ++i)
                {
                    const Floats y = c.wedgeY[i][s] + (x - c.wedgeX[i][s]) * c.wedgeSlope[i][s];
                    lo = max (lo, min (y, broadcast (c.wedgeLowerCap[i][s])));
                    hi = min (hi, max (y, broadcast (c.wedgeUpperCap[i][s])));
                }
            }
        };

        struct QuadSection
        {
            const Chunk& c;
            int s;

            [[gnu::always_inline]] void operator() (const Floats& x, Floats& lo, Floats& hi) const noexcept
            {
                Floats line[4];

                for (int i = 0; i < 4; ++i)
                    line[i] = c.quadY[i][s] + (x - c.quadX[i][s]) * c.quadSlope[i][s];

                lo = max (line[0], line[1]);
                hi = min (line[2], line[3]);
            }
        };

        // The section's extent at the samples index, empty past lastIndex or
        // where the section is empty.
        template <typename Section>
        [[gnu::always_inline]] static void extentAt (const Section& section, const Floats& index, const Floats& lastIndex,
                                                     float sampleWidth, Floats& lo, Floats& hi) noexcept
        {
            section ((index + 0.5f) * sampleWidth, lo, hi);

            // The masks are all ones or all zeros per lane: & needs no
            // normalising, unlike &&.
            const auto inside = (lo < hi) & (index <= lastIndex);
            lo = inside ? lo : broadcast (infinity);
            hi = inside ? hi : broadcast (-infinity);
        }

        // Widens top and bottom by a cross-section over the samples first to
        // last, a vector at a time from the first.
        template <typename Section>
        [[gnu::always_inline]] static void cover (int first, int last, float sampleWidth, int numSamples, float* top,
                                                  float* bottom, const Section& section) noexcept
        {
            const Floats lastIndex = broadcast ((float) last);
            Floats index = broadcast ((float) first) + offsets();
            Floats lo, hi;
            int start = first;

            for (const int lastWhole = std::min (last, numSamples - count); start <= lastWhole; start += count)
            {
                extentAt (section, index, lastIndex, sampleWidth, lo, hi);
                store (top + start, min (load<Floats> (top + start), lo));
                store (bottom + start, max (load<Floats> (bottom + start), hi));
                index += (float) count;
            }

            // A vector reaching past the last sample.
            if (start <= last)
            {
                extentAt (section, index, lastIndex, sampleWidth, lo, hi);
                float tops[(size_t) count], bottoms[(size_t) count];
                store (tops, lo);
                store (bottoms, hi);

                for (int i = 0; start + i <= last; ++i)
                {
                    top[start + i] = std::min (top[start + i], tops[i]);
                    bottom[start + i] = std::max (bottom[start + i], bottoms[i]);
                }
            }
        }

        [[gnu::always_inline]] static void drawChunk (const Chunk& c, int numSegments, float sampleWidth, int numSamples,
                                                      float* top, float* bottom) noexcept
        {
            for (int s = 0; s < numSegments; ++s)
            {
                if (c.wedgeFirst[s] <= c.wedgeLast[s])
                    cover (c.wedgeFirst[s], c.wedgeLast[s], sampleWidth, numSamples, top, bottom, WedgeSection { c, s });

                cover (c.quadFirst[s], c.quadLast[s], sampleWidth, numSamples, top, bottom, QuadSection { c, s });
            }
        }

        [[gnu::always_inline]] static void trace (const std::vector<StrokeExtents::KeptPoint>& kept, float halfWidth,
                                                  int samplesPerPixel, int numColumns, float* top, float* bottom) noexcept
        {
            const int numSamples = numColumns * samplesPerPixel;

            if (numSamples <= 0)
                return;

            std::fill (top, top + numSamples, infinity);
            std::fill (bottom, bottom + numSamples, -infinity);

            const int numSegments = (int) kept.size() - 1;
            const auto perPixel = (float) samplesPerPixel;
            Points points;
            Chunk chunk;

            for (int first = 0; first < numSegments; first += chunkLength)
            {
                const int chunkSegments = std::min (chunkLength, numSegments - first);

                // Entries outside the chunk's points (before the first
                // segment, past the last) only fill out the vectors; the
                // segments and joints they would make are never drawn.
                const int firstEntry = first == 0 ? 1 : 0, lastEntry = chunkSegments + 1;

                for (int i = firstEntry; i <= lastEntry; ++i)
                {
                    const auto& point = kept[(size_t) (first - 1 + i)];
                    points.x[i] = point.x;
                    points.y[i] = point.y;
                    points.dx[i] = point.dx;
                    points.dy[i] = point.dy;
                    points.segmentLength[i] = point.length;
                }

                const auto fillOut = [&points] (int i)
                {
                    points.x[i] = points.y[i] = points.dx[i] = points.dy[i] = 0.0f;
                    points.segmentLength[i] = 1.0f;
                };

                for (int i = 0; i < firstEntry; ++i)
                    fillOut (i);

                for (int i = lastEntry + 1; i < Points::length; ++i)
                    fillOut (i);

                setUpChunk (points, chunkSegments, halfWidth, perPixel, numSamples, chunk);
                drawChunk (chunk, chunkSegments, 1.0f / perPixel, numSamples, top, bottom);
            }
        }
    };

   #if defined(__GNUC__)
    using Floats4 = float __attribute__ ((vector_size (16)));
    using Ints4 = int __attribute__ ((vector_size (16)));
   #endif

   #if defined(__GNUC__) && defined(__x86_64__)
    using Floats8 = float __attribute__ ((vector_size (32)));
    using Ints8 = int __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx2"))) void traceEightWide (const std::vector<StrokeExtents::KeptPoint>& kept,
                                                          float halfWidth, int samplesPerPixel, int numColumns,
                                                          float* top, float* bottom)
    {
        Lanes<Floats8, Ints8>::trace (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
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
        // Written through a pointer, the last point in registers: the
        // vector's own bookkeeping would chain every point to the one before
        // through memory.
        kept.resize ((size_t) std::max (0, numPoints));
        KeptPoint* const firstKept = kept.data();
        KeptPoint* next = firstKept;
        int i = 0;

        for (; i < numPoints; ++i)
        {
            if (std::isfinite (x[i]) && std::isfinite (y[i]))
            {
                *next++ = { x[i], y[i], 0.0f, 0.0f, 0.0f };
                break;
            }
        }

        float lastX = firstKept != next ? next[-1].x : 0.0f, lastY = firstKept != next ? next[-1].y : 0.0f;

        for (++i; i < numPoints; ++i)
        {
            const float pointX = x[i], pointY = y[i];

            if (! (std::isfinite (pointX) && std::isfinite (pointY)))
                continue;

            const float dx = pointX - lastX, dy = pointY - lastY;

            if (dx * dx + dy * dy <= minSegmentLengthSquared)
                continue;

            next[-1].dx = dx;
            next[-1].dy = dy;
            next[-1].length = std::sqrt (dx * dx + dy * dy);
            *next++ = { pointX, pointY, 0.0f, 0.0f, 0.0f };
            lastX = pointX;
            lastY = pointY;
        }

        kept.resize ((size_t) (next - firstKept));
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
            return Lanes<Floats4, Ints4>::trace (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
       #endif
        Lanes<float, int>::trace (kept, halfWidth, samplesPerPixel, numColumns, top, bottom);
    }
}
