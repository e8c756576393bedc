/*
 * Measures the proximity and tests the overlap of any two shapes by breaking each pair into convex
 * pairs for GJK. A rectangle goes in as its box and a convex polygon as it is. A concave polygon
 * goes in through its pieces, and a path through one float polygon per segment. Shape::distance
 * and Shape::intersects choose a branch by which alternative each shape holds, swapping the
 * arguments where needed and turning the result round so it stays oriented from this shape to
 * other. Distances over several pieces are folded by ProximityAccumulator, while overlap tests
 * stop at the first hit.
 */
#include "geo/shape_proximity.hpp"

#include "geo/gjk.hpp"

namespace qel::geo {
namespace {

using gjk::F64PolyView;
using gjk::IntPolyView;
using gjk::RectView;

RectView view(const Rectangle& r) { return {r.aabb()}; }
IntPolyView view(const Polygon& p) { return {p.vertices()}; }
F64PolyView view(const PolygonF64& p) { return {p.vertices()}; }

// Convex polygon with vertices, or nothing to measure.
bool is_empty(const Polygon& p) { return p.vertices().empty(); }
bool is_empty(const PolygonF64& p) { return p.vertices().empty(); }

// A Rectangle always has an area, so its emptiness check is compiled out. An empty polygon returns
// the neutral value before GJK ever gets a view without vertices.
template <class A, class B>
Proximity convex_or_nothing(const A& a, const B& b) {
    if constexpr (!std::is_same_v<A, Rectangle>)
        if (is_empty(a)) return Proximity::neutral();
    if constexpr (!std::is_same_v<B, Rectangle>)
        if (is_empty(b)) return Proximity::neutral();
    return gjk::convex_distance(view(a), view(b));
}

template <class A, class B>
bool convex_hit(const A& a, const B& b) {
    if constexpr (!std::is_same_v<A, Rectangle>)
        if (is_empty(a)) return false;
    if constexpr (!std::is_same_v<B, Rectangle>)
        if (is_empty(b)) return false;
    return gjk::convex_intersects(view(a), view(b));
}

// Oriented from the path a to the shape b.
Proximity path_vs_shape(const Path& a, const Shape& b) {
    ProximityAccumulator acc;
    // poly_f64_vs_shape_distance is oriented from b to the segment, so turning it round gives
    // segment to b, which is path to b.
    for (const PolygonF64& seg : a.segment_polygons()) acc.add(poly_f64_vs_shape_distance(seg, b).turned_round());
    return acc.result();
}

// A path segment against any shape (the path-pair branch of intersects).
bool segment_hits(const PolygonF64& seg, const Shape& other) {
    // This box test skips GJK for segments far from the other shape.
    if (!seg.aabb().overlaps(other.aabb())) return false;
    if (const Rectangle* r = other.rectangle()) return convex_hit(*r, seg);
    if (const Polygon* p = other.polygon()) {
        if (p->is_convex()) return convex_hit(*p, seg);
        for (const Polygon& piece : p->pieces())
            if (convex_hit(piece, seg)) return true;
        return false;
    }
    // Only a path is left here. Each pair of segments is pruned by their boxes before the convex
    // test.
    for (const PolygonF64& s2 : other.path()->segment_polygons())
        if (seg.aabb().overlaps(s2.aabb()) && convex_hit(seg, s2)) return true;
    return false;
}

}  // namespace

Proximity poly_vs_poly_distance(const Polygon& a, const Polygon& b) {
    // When only b is convex, a is split. When a is concave, each of its pieces recurses against b,
    // and that recursion splits b in turn if b is also concave.
    if (a.is_convex() && b.is_convex()) return convex_or_nothing(a, b);
    ProximityAccumulator acc;
    if (a.is_convex()) {
        for (const Polygon& piece : b.pieces()) acc.add(poly_vs_poly_distance(a, piece));
    } else {
        for (const Polygon& piece : a.pieces()) acc.add(poly_vs_poly_distance(piece, b));
    }
    return acc.result();
}

Proximity rect_vs_poly_distance(const Rectangle& r, const Polygon& p) {
    if (p.is_convex()) return convex_or_nothing(r, p);
    ProximityAccumulator acc;
    for (const Polygon& piece : p.pieces()) acc.add(rect_vs_poly_distance(r, piece));
    return acc.result();
}

bool poly_vs_poly_intersect(const Polygon& a, const Polygon& b) {
    if (a.is_convex() && b.is_convex()) return convex_hit(a, b);
    if (a.is_convex()) {
        for (const Polygon& piece : b.pieces())
            if (convex_hit(a, piece)) return true;
        return false;
    }
    for (const Polygon& pa : a.pieces()) {
        if (b.is_convex()) {
            if (convex_hit(pa, b)) return true;
        } else {
            for (const Polygon& pb : b.pieces())
                if (convex_hit(pa, pb)) return true;
        }
    }
    return false;
}

bool rect_vs_poly_intersect(const Rectangle& r, const Polygon& p) {
    // This cheap box test runs before any piece of p is visited.
    if (!r.aabb().overlaps(p.aabb())) return false;
    if (p.is_convex()) return convex_hit(r, p);
    for (const Polygon& piece : p.pieces())
        if (convex_hit(r, piece)) return true;
    return false;
}

Proximity poly_f64_vs_shape_distance(const PolygonF64& f, const Shape& s) {
    if (const Rectangle* r = s.rectangle()) return convex_or_nothing(*r, f);
    if (const Polygon* p = s.polygon()) {
        if (p->is_convex()) return convex_or_nothing(*p, f);
        ProximityAccumulator acc;
        for (const Polygon& piece : p->pieces()) acc.add(convex_or_nothing(piece, f));
        return acc.result();
    }
    ProximityAccumulator acc;
    for (const PolygonF64& seg : s.path()->segment_polygons()) acc.add(convex_or_nothing(seg, f));
    return acc.result();
}

Proximity poly_f64_distance(const PolygonF64& a, const PolygonF64& b) { return convex_or_nothing(a, b); }

// Each branch keeps the orientation this-to-other, either directly or by swapping the arguments
// and turning the result round.
Proximity Shape::distance(const Shape& other) const {
    if (const Path* pa = path()) return path_vs_shape(*pa, other);
    // This measures path to this, then turns it round to get this to other.
    if (const Path* pb = other.path()) return path_vs_shape(*pb, *this).turned_round();
    if (const Rectangle* ra = rectangle()) {
        if (const Rectangle* rb = other.rectangle()) return convex_or_nothing(*ra, *rb);
        return rect_vs_poly_distance(*ra, *other.polygon());
    }
    // The swapped call gives other-to-this, and turned_round restores this-to-other.
    if (const Rectangle* rb = other.rectangle()) return rect_vs_poly_distance(*rb, *polygon()).turned_round();
    return poly_vs_poly_distance(*polygon(), *other.polygon());
}

bool Shape::intersects(const Shape& other) const {
    // The whole-shape boxes prune every kind of pair before any decomposition.
    if (!aabb().overlaps(other.aabb())) return false;
    const Path* pa = path();
    const Path* pb = other.path();
    if (pa || pb) {
        const Path& path_ = pa ? *pa : *pb;
        const Shape& rest = pa ? other : *this;
        // A path with fewer than two vertices has no segment and hits nothing.
        if (path_.vertices().size() < 2) return false;
        for (const PolygonF64& seg : path_.segment_polygons())
            if (segment_hits(seg, rest)) return true;
        return false;
    }
    // view() treats a rectangle as its own box, so two rectangles are already settled by the box
    // test above.
    if (rectangle() && other.rectangle()) return true;
    if (const Rectangle* ra = rectangle()) return rect_vs_poly_intersect(*ra, *other.polygon());
    if (const Rectangle* rb = other.rectangle()) return rect_vs_poly_intersect(*rb, *polygon());
    return poly_vs_poly_intersect(*polygon(), *other.polygon());
}

}  // namespace qel::geo
