#pragma once

// The stroke extents worked out the plain way: every segment quad and every
// joint wedge goes through one general convex-polygon cross-section. Slow
// but easy to check by eye; the optimised StrokeExtents must agree with it
// sample for sample.
#include "views/rendering/StrokeExtents.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace strokereference
{
    using StrokeExtents::KeptPoint;

    constexpr float infinity = std::numeric_limits<float>::infinity();

    struct Point
    {
        float x, y;
    };

    // Widens each sample's [top, bottom] by the polygon's cross-section at the
    // sample's x. The polygon must be convex; its edges may run either way round.
    inline void addConvexPolygon (const Point* vertices, int numVertices, float* top, float* bottom, int numSamples,
                                  int subColumnsPerPixel)
    {
        float minX = vertices[0].x, maxX = vertices[0].x, twiceArea = 0.0f;

        for (int i = 0; i < numVertices; ++i)
        {
            const auto& p = vertices[i];
            const auto& q = vertices[(i + 1) % numVertices];
            minX = std::min (minX, p.x);
            maxX = std::max (maxX, p.x);
            twiceArea += p.x * q.y - q.x * p.y;
        }

        if (twiceArea == 0.0f)
            return;

        const auto samplesPerPixel = (float) subColumnsPerPixel;
        const float firstSample = std::ceil (minX * samplesPerPixel - 0.5f);
        const float lastSample = std::floor (maxX * samplesPerPixel - 0.5f);

        if (! (firstSample <= lastSample) || lastSample < 0.0f || firstSample > (float) (numSamples - 1))
            return;

        const int first = firstSample > 0.0f ? (int) firstSample : 0;
        const int last = lastSample < (float) (numSamples - 1) ? (int) lastSample : numSamples - 1;

        // Each edge bounds y from above or below along x; unused slots bound nothing.
        constexpr int maxBounds = 3;
        float lowerX[maxBounds] = {}, lowerY[maxBounds], lowerSlope[maxBounds] = {};
        float upperX[maxBounds] = {}, upperY[maxBounds], upperSlope[maxBounds] = {};
        std::fill (std::begin (lowerY), std::end (lowerY), -infinity);
        std::fill (std::begin (upperY), std::end (upperY), infinity);
        int numLower = 0, numUpper = 0;

        for (int i = 0; i < numVertices; ++i)
        {
            const auto& p = vertices[i];
            const auto& q = vertices[(i + 1) % numVertices];
            const float dx = q.x - p.x;

            // A vertical edge lies at the polygon's leftmost or rightmost x,
            // which the sample range already respects.
            if (std::abs (dx) < 1.0e-6f)
                continue;

            const float slope = (q.y - p.y) / dx;

            if ((twiceArea > 0.0f) == (dx > 0.0f))
            {
                lowerX[numLower] = p.x; lowerY[numLower] = p.y; lowerSlope[numLower++] = slope;
            }
            else
            {
                upperX[numUpper] = p.x; upperY[numUpper] = p.y; upperSlope[numUpper++] = slope;
            }
        }

        for (int j = first; j <= last; ++j)
        {
            const float x = ((float) j + 0.5f) * (1.0f / samplesPerPixel);
            const float lo = std::max (std::max (lowerY[0] + (x - lowerX[0]) * lowerSlope[0],
                                                 lowerY[1] + (x - lowerX[1]) * lowerSlope[1]),
                                       lowerY[2] + (x - lowerX[2]) * lowerSlope[2]);
            const float hi = std::min (std::min (upperY[0] + (x - upperX[0]) * upperSlope[0],
                                                 upperY[1] + (x - upperX[1]) * upperSlope[1]),
                                       upperY[2] + (x - upperX[2]) * upperSlope[2]);

            const bool inside = lo < hi;
            top[j] = std::min (top[j], inside ? lo : infinity);
            bottom[j] = std::max (bottom[j], inside ? hi : -infinity);
        }
    }

    inline void keepPoints (const float* x, const float* y, int numPoints, std::vector<KeptPoint>& kept)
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

                if (dx * dx + dy * dy <= 0.0001f)
                    continue;

                last.dx = dx;
                last.dy = dy;
                last.length = std::sqrt (dx * dx + dy * dy);
            }

            kept.push_back (point);
        }
    }

    inline void traceStroke (const std::vector<KeptPoint>& kept, float halfWidth, int samplesPerPixel, int numColumns,
                             float* top, float* bottom)
    {
        const int numSamples = numColumns * samplesPerPixel;
        std::fill (top, top + numSamples, infinity);
        std::fill (bottom, bottom + numSamples, -infinity);

        const int numKept = (int) kept.size();

        // The segments, each a rectangle with butt ends.
        for (int k = 0; k + 1 < numKept; ++k)
        {
            const auto& segment = kept[(size_t) k];
            const Point p0 { segment.x, segment.y };
            const Point p1 { kept[(size_t) k + 1].x, kept[(size_t) k + 1].y };
            const float scale = halfWidth / segment.length;
            const float nx = segment.dy * scale, ny = -segment.dx * scale;

            const Point quad[] = { { p0.x + nx, p0.y + ny }, { p1.x + nx, p1.y + ny },
                                   { p1.x - nx, p1.y - ny }, { p0.x - nx, p0.y - ny } };
            addConvexPolygon (quad, 4, top, bottom, numSamples, samplesPerPixel);
        }

        // The joints: on the outside of each turn a mitre, or a bevel where the
        // mitre would reach further than three thicknesses beyond the corner.
        const float maxMitreExtension = 6.0f * halfWidth;

        for (int k = 1; k + 1 < numKept; ++k)
        {
            const auto& before = kept[(size_t) k - 1];
            const auto& after = kept[(size_t) k];
            const Point p { after.x, after.y };

            float ax = before.dx, ay = before.dy, bx = after.dx, by = after.dy;
            const float cross = ax * by - ay * bx;

            if (cross == 0.0f)
                continue;

            ax /= before.length; ay /= before.length; bx /= after.length; by /= after.length;

            // The outer side is the one the path turns away from.
            const float side = cross > 0.0f ? halfWidth : -halfWidth;
            const Point cornerA { p.x + ay * side, p.y - ax * side };
            const Point cornerB { p.x + by * side, p.y - bx * side };

            const float cosTurn = ax * bx + ay * by;
            const float extension = halfWidth * std::sqrt (std::max (0.0f, (1.0f - cosTurn) / (1.0f + cosTurn)));

            if (extension > 0.0f && extension < maxMitreExtension)
            {
                const Point wedge[] = { p, cornerA, { cornerA.x + ax * extension, cornerA.y + ay * extension }, cornerB };
                addConvexPolygon (wedge, 4, top, bottom, numSamples, samplesPerPixel);
            }
            else
            {
                const Point wedge[] = { p, cornerA, cornerB };
                addConvexPolygon (wedge, 3, top, bottom, numSamples, samplesPerPixel);
            }
        }
    }
}
