#pragma once
// The one place that talks to the polygon boolean library (Clipper 1).
// Everything else in the kernel speaks contours of Vertex or Vector2.
//
// Fill rule: non-zero for subject and clip in every operation. Clipper's
// non-zero rule counts winding, so a clockwise contour would cancel an
// overlapping counter-clockwise one; every input contour is therefore turned
// counter-clockwise before it is handed over, and a flat list of polygons
// always means "the union of these solid regions", however each is wound.
// (A hole contour fed back in is a solid polygon like any other.)
//
// Output: every contour of the result, outer boundaries and holes alike, is
// one separate contour; Clipper emits outers counter-clockwise and holes
// clockwise. Overlay outputs are strictly simple (a contour touching itself
// at a vertex is split there). Contours of fewer than 3 points are dropped.
//
// Float geometry: Clipper's core is 64-bit integer, so float coordinates are
// multiplied by kFloatScale = 2^16 and rounded to the nearest integer on the
// way in, and divided by it on the way out.
//   - Resolution 2^-16 DBU (about 1.5e-5, finer than the 1e-4 tolerance of
//     every float consumer).
//   - Exact for integer coordinates and for binary fractions down to 2^-16:
//     a power-of-two scale changes only the exponent of a double.
//   - Range: a coordinate of magnitude 2^31 DBU becomes 2^47, far inside
//     Clipper's accepted range of 2^62 - 1 (its cross products use 128-bit
//     arithmetic above 2^30), leaving 2^15 of head-room for offsets and
//     intermediate coordinates. Values beyond +-2^45 DBU (never produced by
//     32-bit layouts) are clamped to that bound so that Clipper can never
//     reject them, and a NaN coordinate (only possible through the unchecked
//     run functions) becomes 0.
#include <span>
#include <vector>

#include "geo/predicates.hpp"
#include "geo/tiled_fill.hpp"
#include "geo/vector2.hpp"
#include "geo/vertex.hpp"

namespace qel::geo::clipper {

enum class BoolOp { UnionSubject, Intersection, Difference };

inline constexpr double kFloatScale = 65536.0;  // 2^16

using IntContours = std::vector<std::vector<Vertex>>;
using F64Contours = std::vector<std::vector<Vector2>>;

IntContours overlay_int(const IntContours& subject, const IntContours& clip, BoolOp op);
// The same, but each subject contour keeps its winding and counts as given:
// a counter-clockwise contour adds one to the winding number inside it, a
// clockwise one (a hole) takes one away, and the subject region is where the
// sum is positive. A region held as outer and hole contours (a boolean
// result) is rebuilt exactly this way, islands inside holes included. The
// clip contours count the same way.
IntContours overlay_int_signed(const IntContours& subject, const IntContours& clip, BoolOp op);
// The same with non-zero filling: each contour keeps its winding (nothing
// is turned counter-clockwise here), and the region is where the sum is not
// zero. For pieces cut from contours the caller has already oriented: a
// piece then counts exactly as the part of its contour it came from.
IntContours overlay_int_wound(const IntContours& subject, const IntContours& clip, BoolOp op);
// Contour orientation, for callers that sort boolean results into outers
// and holes.
using geo::twice_signed_area;
F64Contours overlay_f64(const F64Contours& subject, const F64Contours& clip, BoolOp op);
// The same, but every contour keeps its own winding: the lists hold regions
// with holes (outers counter-clockwise, holes clockwise, as a result gives
// them), and non-zero filling then leaves each hole empty. Only for lists
// where no point lies inside more holes than outers.
F64Contours overlay_f64_wound(const F64Contours& subject, const F64Contours& clip, BoolOp op);

// Join of an outline: a mitre that bevels corners sharper than `angle`
// (radians), or round arcs split into segments of angular `step` (radians).
struct Join {
    enum class Kind { Mitre, Round } kind = Kind::Mitre;
    double angle = 0.0;  // mitre: sharpness limit; round: angular step
};

// Clipper's MiterLimit is the largest mitre length in multiples of the
// offset distance; a corner with interior angle a has a mitre of length
// d / sin(a / 2), so corners sharper than `angle` are squared off when the
// limit is 1 / sin(angle / 2). (pi/32 gives 20.380016...)
double mitre_limit_for(double angle);
// Clipper's ArcTolerance is the largest gap between an arc and its chords,
// in scaled units; an arc of radius r split into chords of angle s leaves a
// gap r * (1 - cos(s / 2)). Steps are kept within [2pi/4096, 2*acos(0.75)]:
// finer steps would let a large radius explode into millions of points, and
// Clipper itself never goes coarser than a 0.25 * r gap.
double arc_tolerance_for(double distance_scaled, double step);

// Contours of more vertices than this are offset in tiles (geo/tiled_fill.hpp):
// the engine's one scanline pass costs about (vertices) x (edges crossing a
// scanline), about 0.1 s for a star of 4096 spikes and growing with the
// square beyond. Up to it the result is the engine's own, contour for
// contour; above it the same region (up to the engine's rounding of cut
// slanted edges, 2^-16 DBU) in the tiled fill's own order and split.
inline constexpr size_t kTiledOffsetVertices = 2048;

// Outline of one closed contour (any orientation) grown by `distance` DBU
// (negative shrinks). Result contours as above.
F64Contours offset_f64(std::span<const Vector2> contour, double distance, Join join);

// The positive fill of contours in the engine's scaled grid, every contour
// counting with its own winding, in one pass of the engine (outers
// counter-clockwise, holes clockwise): the tiles' fill of
// geo/tiled_fill.hpp. Strictly simple unless `strictly_simple` is false
// (the engine's check is quadratic in the points of a contour: only for
// small tiles, or for a caller that only sums areas).
Contours64 positive_fill_i64(const Contours64& contours, bool strictly_simple = true);

// overlay_f64_wound for large inputs: the same region, made of tiled
// positive fills (geo/tiled_fill.hpp): the union fills the subject; the
// difference fills the filled subject with the clip turned round; the
// intersection takes from the filled subject what the difference leaves.
// Contour order and splitting are the tiled fill's own.
F64Contours overlay_f64_wound_tiled(const F64Contours& subject, const F64Contours& clip, BoolOp op);

}  // namespace qel::geo::clipper
