#pragma once
// The raw outline of an offset, built exactly as the boolean engine's own
// offsetter builds it before it fills it: every vertex of the closed
// contour moved out along its edges' normals by `delta` (scaled units), a
// corner turning against the offset joined through the vertex itself, a
// corner turning with it mitred (bevelled square beyond the mitre limit) or
// rounded. The outline crosses itself where the offset swallows a notch;
// the offset region is where its winding number is positive, for growing
// and shrinking alike. geo/clipper_adapter.cpp fills it in tiles for large
// contours (geo/tiled_fill.hpp) instead of in one scanline pass.
#include "geo/tiled_fill.hpp"

namespace qel::geo {

struct OutlineJoin {
    bool round = false;
    double mitre_limit = 2.0;    // the engine's MiterLimit (multiples of delta)
    double arc_tolerance = 0.0;  // the engine's ArcTolerance (scaled units)
};

// Empty when fewer than 3 distinct consecutive points remain. The contour
// is turned counter-clockwise first when its area is negative.
Contour64 raw_offset_outline(Contour64 contour, double delta, OutlineJoin join);

}  // namespace qel::geo
