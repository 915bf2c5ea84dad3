#pragma once

#include <vector>

// The vertical extent, per sub-column, of a polyline stroked as the
// framework strokes it with CurveStroke's joints and ends: segment quads with
// butt ends, mitred joints, bevels past the mitre limit.
namespace StrokeExtents
{
    // The finite points a stroke keeps (the stroker joins a segment of
    // CurveStroke's shortest length or less to the next), with the segment to the next point: the glow
    // and the line of a channel share them.
    struct KeptPoint
    {
        float x, y, dx, dy, length;
    };

    // x non-decreasing; non-finite points are dropped.
    void keepPoints (const float* x, const float* y, int numPoints, std::vector<KeptPoint>& kept);

    // Sample j of the numColumns * samplesPerPixel samples lies at
    // x = (j + 0.5) / samplesPerPixel. top and bottom receive the least and
    // greatest y the stroke covers there, +inf and -inf where it covers nothing.
    void traceStroke (const std::vector<KeptPoint>& kept, float halfWidth, int samplesPerPixel, int numColumns,
                      float* top, float* bottom);

    // The same on vectors of at most this many samples (8, 4 or 1), for
    // comparing the paths: each gives the same extents, bit for bit.
    void traceStroke (const std::vector<KeptPoint>& kept, float halfWidth, int samplesPerPixel, int numColumns,
                      float* top, float* bottom, int lanes);

    // The most samples the processor takes at once here.
    int widestLanes() noexcept;
}
