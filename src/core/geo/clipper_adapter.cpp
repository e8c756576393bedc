/*
 * Converts the kernel's integer and float contours to Clipper paths, runs boolean overlays and
 * offsets, and converts the results back. Float coordinates pass through the fixed kFloatScale
 * grid with clamping, while integer ones cross unchanged. Every overlay goes through execute; the
 * entry points differ only in whether windings are kept and in which fill rule applies, and
 * from_clipper then drops degenerate paths. Large float offsets and the tiled overlay avoid a
 * single Clipper pass and build on positive_fill_i64 through tiled fills instead.
 */
#include "geo/clipper_adapter.hpp"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "errors/internal_error.hpp"
#include "geo/offset_outline.hpp"

namespace qel::geo::clipper {
namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using CPath = ClipperLib::Path;
using CPaths = ClipperLib::Paths;

constexpr double kMaxScaled = 35184372088832.0 * kFloatScale;  // 2^45 DBU

// Clamping before llround keeps the result inside cInt. Example: 1.5 DBU becomes 98304, and
// anything beyond the bound becomes the bound itself.
cInt scale_in(double v) {
    if (std::isnan(v)) return 0;
    const double s = std::clamp(v * kFloatScale, -kMaxScaled, kMaxScaled);
    return static_cast<cInt>(std::llround(s));
}

// Counter-clockwise (non-negative area) so that non-zero filling unions
// overlapping polygons whatever their winding.
void make_ccw(CPath& p) {
    if (ClipperLib::Area(p) < 0) ClipperLib::ReversePath(p);
}

// Integer and float contours differ only in how a point crosses over:
// integer coordinates as they are, float ones through the fixed scale.
IntPoint to_point(Vertex v) { return {v.x, v.y}; }
// Float points go through scale_in, so NaN becomes 0 and huge values are clamped.
IntPoint to_point(Vector2 v) { return {scale_in(v.x), scale_in(v.y)}; }
// Integer inputs give integer outputs inside their own range.
void from_point(IntPoint q, Vertex& v) { v = {static_cast<int32_t>(q.X), static_cast<int32_t>(q.Y)}; }
void from_point(IntPoint q, Vector2& v) {
    // For every grid point this exactly undoes the scaling, since dividing by a power of two
    // changes only the exponent.
    v = {static_cast<double>(q.X) / kFloatScale, static_cast<double>(q.Y) / kFloatScale};
}

template <class P>
CPath to_clipper(std::span<const P> c) {
    CPath p;
    p.reserve(c.size());
    for (P v : c) p.push_back(to_point(v));
    return p;
}

// Each contour made counter-clockwise unless `keep_winding`.
template <class P>
CPaths to_clipper(const std::vector<std::vector<P>>& contours, bool keep_winding) {
    CPaths out;
    out.reserve(contours.size());
    for (const auto& c : contours) {
        out.push_back(to_clipper(std::span<const P>(c)));
        if (!keep_winding) make_ccw(out.back());
    }
    return out;
}

// Paths of fewer than 3 points are dropped.
template <class P>
std::vector<std::vector<P>> from_clipper(const CPaths& paths) {
    std::vector<std::vector<P>> out;
    out.reserve(paths.size());
    for (const CPath& p : paths) {
        if (p.size() < 3) continue;
        std::vector<P> c(p.size());
        for (size_t i = 0; i < p.size(); ++i) from_point(p[i], c[i]);
        out.push_back(std::move(c));
    }
    return out;
}

// The final return is reached only for a value outside the enumeration.
ClipperLib::ClipType clip_type(BoolOp op) {
    switch (op) {
        case BoolOp::UnionSubject: return ClipperLib::ctUnion;
        case BoolOp::Intersection: return ClipperLib::ctIntersection;
        case BoolOp::Difference: return ClipperLib::ctDifference;
    }
    return ClipperLib::ctUnion;
}

// One Clipper run, with the same fill rule applied to subject and clip.
CPaths execute(const CPaths& subject, const CPaths& clip, BoolOp op,
               ClipperLib::PolyFillType fill = ClipperLib::pftNonZero, bool strictly_simple = true) {
    CPaths solution;
    try {
        ClipperLib::Clipper c;
        // Split contours that touch themselves at a vertex: every output
        // contour is then a simple polygon that ear clipping can cut into
        // pieces (a self-touching one can leave a concave polygon without
        // part of its triangles, and the distance code would miss that part).
        c.StrictlySimple(strictly_simple);
        c.AddPaths(subject, ClipperLib::ptSubject, true);
        // UnionSubject unions the subject paths on their own; the clip list is ignored for it.
        if (op != BoolOp::UnionSubject) c.AddPaths(clip, ClipperLib::ptClip, true);
        c.Execute(clip_type(op), solution, fill, fill);
    } catch (const std::exception& e) {
        // Inputs are range-checked above, so Clipper has nothing to reject.
        throw InternalError(std::string("polygon overlay failed: ") + e.what());
    }
    return solution;
}

}  // namespace

IntContours overlay_int(const IntContours& subject, const IntContours& clip, BoolOp op) {
    return from_clipper<Vertex>(execute(to_clipper(subject, false), to_clipper(clip, false), op));
}

// pftPositive keeps the area where the winding sum is above zero, the convention cut_holes and
// RegionIndex rely on.
IntContours overlay_int_signed(const IntContours& subject, const IntContours& clip, BoolOp op) {
    return from_clipper<Vertex>(
        execute(to_clipper(subject, true), to_clipper(clip, true), op, ClipperLib::pftPositive));
}

// Keeps each contour's winding but uses the default non-zero rule.
IntContours overlay_int_wound(const IntContours& subject, const IntContours& clip, BoolOp op) {
    return from_clipper<Vertex>(execute(to_clipper(subject, true), to_clipper(clip, true), op));
}

F64Contours overlay_f64(const F64Contours& subject, const F64Contours& clip, BoolOp op) {
    return from_clipper<Vector2>(execute(to_clipper(subject, false), to_clipper(clip, false), op));
}

F64Contours overlay_f64_wound(const F64Contours& subject, const F64Contours& clip, BoolOp op) {
    return from_clipper<Vector2>(execute(to_clipper(subject, true), to_clipper(clip, true), op));
}

// Example: a right angle (pi/2) gives 1/sin(pi/4), about 1.414.
double mitre_limit_for(double angle) { return 1.0 / std::sin(angle / 2.0); }

double arc_tolerance_for(double distance_scaled, double step) {
    constexpr double kFinest = 2.0 * std::numbers::pi / 4096.0;
    const double kCoarsest = 2.0 * std::acos(0.75);
    // The negated test also catches NaN, which fails every comparison. Example: 1 DBU (65536
    // scaled) with the finest step gives a gap of about 0.019 scaled units; the coarsest step
    // gives exactly 0.25 times the distance.
    if (!(step >= kFinest)) step = kFinest;  // also NaN
    if (step > kCoarsest) step = kCoarsest;
    return std::fabs(distance_scaled) * (1.0 - std::cos(step / 2.0));
}

namespace {

Contour64 to_scaled(std::span<const Vector2> c) {
    Contour64 out;
    out.reserve(c.size());
    for (Vector2 v : c) out.push_back({scale_in(v.x), scale_in(v.y)});
    return out;
}

Contours64 to_scaled(const F64Contours& cs) {
    Contours64 out;
    out.reserve(cs.size());
    for (const auto& c : cs) out.push_back(to_scaled(std::span<const Vector2>(c)));
    return out;
}

// Like from_clipper, it drops contours of fewer than 3 points.
F64Contours from_scaled(const Contours64& cs) {
    F64Contours out;
    out.reserve(cs.size());
    for (const Contour64& c : cs) {
        if (c.size() < 3) continue;
        std::vector<Vector2> f(c.size());
        for (size_t i = 0; i < c.size(); ++i)
            f[i] = {static_cast<double>(c[i].x) / kFloatScale, static_cast<double>(c[i].y) / kFloatScale};
        out.push_back(std::move(f));
    }
    return out;
}

// Each tile is filled strictly simple; the check's quadratic cost stays small per tile.
Contours64 fill_tile(const Contours64& contours) { return positive_fill_i64(contours, true); }
Contours64 tiled_fill(Contours64 contours) { return tiled_positive_fill(std::move(contours), fill_tile); }

// The contours turned round: what they filled now takes away.
void append_reversed(Contours64& into, const Contours64& from) {
    for (const Contour64& c : from) into.emplace_back(c.rbegin(), c.rend());
}

}  // namespace

// Point64 coordinates are copied with no scaling, filled by a subject-only positive union, and
// outputs of fewer than 3 points are dropped.
Contours64 positive_fill_i64(const Contours64& contours, bool strictly_simple) {
    CPaths in;
    in.reserve(contours.size());
    for (const Contour64& c : contours) {
        CPath p;
        p.reserve(c.size());
        for (const Point64& v : c) p.push_back({v.x, v.y});
        in.push_back(std::move(p));
    }
    const CPaths solution = execute(in, {}, BoolOp::UnionSubject, ClipperLib::pftPositive, strictly_simple);
    Contours64 out;
    out.reserve(solution.size());
    for (const CPath& p : solution) {
        if (p.size() < 3) continue;
        Contour64 c;
        c.reserve(p.size());
        for (const IntPoint& q : p) c.push_back({q.X, q.Y});
        out.push_back(std::move(c));
    }
    return out;
}

F64Contours overlay_f64_wound_tiled(const F64Contours& subject, const F64Contours& clip, BoolOp op) {
    Contours64 a = tiled_fill(to_scaled(subject));
    // A union, or any operation with an empty clip, is just the filled subject; intersecting with
    // an empty clip gives nothing.
    if (op == BoolOp::UnionSubject || clip.empty()) return op == BoolOp::Intersection ? F64Contours{} : from_scaled(a);
    Contours64 b = to_scaled(clip);
    // Filled subject (winding 0 or 1) minus a clip of winding >= 0: where
    // the sum stays positive the clip is absent.
    if (op == BoolOp::Intersection) b = tiled_fill(std::move(b));
    // rest is the filled subject minus the clip: reversed clip contours lower the winding, and the
    // positive fill keeps what stays above zero.
    Contours64 rest = a;
    append_reversed(rest, b);
    rest = tiled_fill(std::move(rest));
    if (op == BoolOp::Difference) return from_scaled(rest);
    // Intersection is the subject minus (subject minus clip): reversing rest and filling again
    // leaves the part of a that rest lacks.
    append_reversed(a, rest);
    return from_scaled(tiled_fill(std::move(a)));
}

F64Contours offset_f64(std::span<const Vector2> contour, double distance, Join join) {
    // A NaN distance survives the clamp and fails the magnitude test below, so it never takes the
    // tiled path; Execute then gets 0 instead.
    const double delta = std::clamp(distance * kFloatScale, -kMaxScaled, kMaxScaled);
    if (contour.size() > kTiledOffsetVertices && std::fabs(delta) >= 1e-20) {
        // The engine's own outline, filled in tiles (see offset_outline.hpp).
        OutlineJoin oj;
        if (join.kind == Join::Kind::Mitre) {
            oj.mitre_limit = mitre_limit_for(join.angle);
        } else {
            oj.round = true;
            oj.arc_tolerance = arc_tolerance_for(delta, join.angle);
        }
        Contour64 outline = raw_offset_outline(to_scaled(contour), delta, oj);
        // An empty raw outline gives an empty result.
        if (outline.empty()) return {};
        Contours64 one;
        one.push_back(std::move(outline));
        return from_scaled(tiled_fill(std::move(one)));
    }
    CPaths solution;
    try {
        ClipperLib::ClipperOffset co;
        // Mitre joins use the limit from mitre_limit_for; round joins use a tolerance scaled to
        // the magnitude of delta.
        ClipperLib::JoinType jt = ClipperLib::jtMiter;
        if (join.kind == Join::Kind::Mitre) {
            co.MiterLimit = mitre_limit_for(join.angle);
        } else {
            jt = ClipperLib::jtRound;
            co.ArcTolerance = arc_tolerance_for(delta, join.angle);
        }
        // Added as a closed polygon with the contour's orientation passed through as given.
        co.AddPath(to_clipper(contour), jt, ClipperLib::etClosedPolygon);
        co.Execute(solution, std::isnan(delta) ? 0.0 : delta);
    } catch (const std::exception& e) {
        throw InternalError(std::string("polygon offset failed: ") + e.what());
    }
    return from_clipper<Vector2>(solution);
}

}  // namespace qel::geo::clipper
