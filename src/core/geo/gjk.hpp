#pragma once
// Convex overlap and distance by the Gilbert-Johnson-Keerthi method over the
// Minkowski difference A - B, and the axis cast (how far A may travel along
// an axis before it overlaps B).
//
// The convex kinds are views with a support function and a vertex list:
// RectView (an AABB), IntPolyView (integer vertices), F64PolyView (float
// vertices, taken as convex). Tolerance EPS = 1e-4: touching is not
// intersecting.
//
// Every loop is bounded:
//  - the overlap loop's progress test (the new support point must pass the
//    origin by EPS, measured on the raw search direction) is never allowed
//    to be more lenient than EPS along the unit direction: a raw direction
//    shorter than 1 would otherwise let a support point well past the origin
//    fail it and report overlapping shapes apart;
//  - the overlap loop normally ends by its progress test; it is also capped
//    (kIntersectIterations). When the cap is reached (floating-point
//    rounding cycling between simplexes) the answer comes from a separating
//    axis test over the edge normals of both vertex lists with the same
//    tolerance;
//  - when the origin lies on the line of the two-point simplex the triple
//    product gives a zero direction. The origin is then on the segment (it
//    lies between the newest point, which passed it, and the older one), so
//    the shapes at least touch. They intersect when A - B reaches beyond the
//    segment's line on both sides and the origin is away from both ends of
//    the segment (each by the same raw-vector tolerance as the other tests):
//    then the origin is inside A - B; otherwise it is on A - B's outline,
//    touching, not intersecting. A zero direction can therefore never report
//    overlapping shapes as apart;
//  - the distance loop runs at most 20 rounds and stops when the new support
//    point makes no relative progress (1e-10 * max(1, |c|^2) on (w - c).d,
//    that is a gap of 1e-10 * max(1, |c|) along the search direction);
//  - the axis cast has no loop of its own (see below).
//
// Axis cast. Doubling steps 0.5, 1, 2, ... and bisecting the overlap test
// can step clean over an obstacle thinner than the step, and costs up to 40
// overlap tests. We compute the first contact t_c directly: moving A along
// +x (the other axes are rotated onto it) it is the minimum, over the
// common extent across the axis, of B's near outline minus A's far outline;
// for convex sets that difference is a convex piecewise-linear function, so
// its minimum lies at a vertex of either shape (an exact ray cast of the
// origin against B - A). The answer is t_c + EPS/2: like the bisection's
// answer it lies just past the contact, within its EPS bracket, and callers
// that need integers take the floor. When the common extent is empty or
// only a line (the shapes would merely slide along each other, never
// overlapping), or the contact lies beyond 524288 (where the doubling cast
// gave up), the answer is +inf. Being exact, the cast is also symmetric: B
// moving the other way meets A after the same travel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "geo/aabb.hpp"
#include "geo/proximity.hpp"
#include "geo/vector2.hpp"

namespace qel::geo::gjk {

inline constexpr double EPS = 1e-4;
inline constexpr double kCastLimit = 524288.0;  // the last translation the doubling cast tested
inline constexpr int kDistanceIterations = 20;
inline constexpr int kIntersectIterations = 64;
// A common extent (across the axis) at or below this never gives overlap
// with positive area: the shapes only slide along each other.
inline constexpr double kGrazingWidth = 1e-9;

// f64 dot product with one fused multiply-add.
inline double fdot(Vector2 p, Vector2 d) { return std::fma(p.x, d.x, p.y * d.y); }

struct RectView {
    AABB box;
    Vector2 offset{};
    Vector2 support(Vector2 d) const {
        return {(d.x >= 0 ? box.max.x : box.min.x) + offset.x, (d.y >= 0 ? box.max.y : box.min.y) + offset.y};
    }
    size_t size() const { return 4; }
    Vector2 vertex(size_t i) const {
        const Vector2 c[4] = {{double(box.min.x), double(box.min.y)},
                              {double(box.max.x), double(box.min.y)},
                              {double(box.max.x), double(box.max.y)},
                              {double(box.min.x), double(box.max.y)}};
        return c[i] + offset;
    }
};

struct IntPolyView {
    std::span<const Vertex> v;
    Vector2 offset{};
    Vector2 support(Vector2 d) const {
        if (v.empty()) return offset;
        Vector2 best = Vector2::from(v[0]);
        double bd = fdot(best, d);
        for (size_t i = 1; i < v.size(); ++i) {
            const Vector2 p = Vector2::from(v[i]);
            const double pd = fdot(p, d);
            if (pd >= bd) best = p, bd = pd;
        }
        return best + offset;
    }
    size_t size() const { return v.size(); }
    Vector2 vertex(size_t i) const { return Vector2::from(v[i]) + offset; }
};

struct F64PolyView {
    std::span<const Vector2> v;
    Vector2 offset{};
    Vector2 support(Vector2 d) const {
        if (v.empty()) return offset;
        Vector2 best = v[0];
        double bd = fdot(best, d);
        for (size_t i = 1; i < v.size(); ++i) {
            const double pd = fdot(v[i], d);
            if (pd >= bd) best = v[i], bd = pd;
        }
        return best + offset;
    }
    size_t size() const { return v.size(); }
    Vector2 vertex(size_t i) const { return v[i] + offset; }
};

template <class View>
View shifted(View v, Vector2 by) {
    v.offset = v.offset + by;
    return v;
}

// Up to three points of A - B, newest last.
struct Simplex {
    std::array<Vector2, 3> p{};
    int n = 0;
    void push(Vector2 w) {
        if (n < 3) p[n++] = w;
    }
};

// Updates simplex and direction; true when the origin is inside the triangle
// by more than EPS. Empty simplex: InternalError (GjkError EmptySimplex).
bool simplex_contains_origin(Simplex& s, Vector2& d);
// The point of the simplex nearest the origin; reduces the simplex and sets
// d to its negation. Empty simplex: InternalError.
Vector2 simplex_closest_point(Simplex& s, Vector2& d);

template <class A, class B>
Vector2 minkowski_support(const A& a, const B& b, Vector2 d) {
    return a.support(d) - b.support(-d);
}

// Separating-axis decision with the overlap tolerance (the fallback of the
// capped overlap loop).
template <class A, class B>
bool sat_overlap(const A& a, const B& b) {
    const auto separated_on = [&](Vector2 axis) {
        const double len = axis.length();
        if (!(len > 0)) return false;
        const Vector2 u = axis * (1.0 / len);
        double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
        for (size_t i = 0; i < a.size(); ++i) {
            const double t = u.dot(a.vertex(i));
            amin = std::fmin(amin, t), amax = std::fmax(amax, t);
        }
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = u.dot(b.vertex(i));
            bmin = std::fmin(bmin, t), bmax = std::fmax(bmax, t);
        }
        return amax < bmin + EPS || bmax < amin + EPS;
    };
    const auto edges_separate = [&](const auto& s) {
        for (size_t i = 0; i < s.size(); ++i) {
            const Vector2 e = s.vertex((i + 1) % s.size()) - s.vertex(i);
            if (separated_on({-e.y, e.x})) return true;
        }
        return false;
    };
    if (a.size() == 0 || b.size() == 0) return false;
    return !edges_separate(a) && !edges_separate(b) && !separated_on({1, 0}) && !separated_on({0, 1});
}

template <class A, class B>
bool convex_intersects(const A& a, const B& b) {
    Simplex s;
    const Vector2 s0 = minkowski_support(a, b, {1, 0});
    s.push(s0);
    Vector2 d = -s0;
    for (int iter = 0; iter < kIntersectIterations; ++iter) {
        const double dlen = d.length();
        // A zero first direction means the origin is A - B's rightmost
        // point: contact at most.
        if (!(dlen > 0)) return false;
        const Vector2 w = minkowski_support(a, b, d);
        // The progress test on the raw direction, but never more lenient
        // than EPS along the unit direction (a short raw direction would
        // otherwise let a point well past the origin fail it).
        if (w.dot(d) < EPS * std::fmin(1.0, dlen)) return false;
        s.push(w);
        if (simplex_contains_origin(s, d)) return true;
        if (s.n == 2) {
            const Vector2 pa = s.p[1], pb = s.p[0];
            const Vector2 ab = pb - pa;
            const double ab2 = ab.length_squared();
            if (!(ab2 > 0)) return false;
            // Distance of the origin from the segment's line is |d| / |ab|^2.
            if (d.length() / ab2 > 1e-12) continue;
            // The origin lies on the segment's line, between the newest point
            // (which passed it) and the older one: at least contact. Measured
            // on raw vectors like the other tests (guarded as above), it is
            // inside A - B when A - B reaches beyond the line on both sides
            // and the origin is away from both ends of the segment;
            // otherwise it is on A - B's outline: touching, not intersecting.
            const double tol = EPS * std::fmin(1.0, std::sqrt(ab2));
            if (!((-pa).dot(ab) >= tol && pb.dot(ab) >= tol)) return false;
            const Vector2 n{-ab.y, ab.x};
            return minkowski_support(a, b, n).dot(n) >= tol && minkowski_support(a, b, -n).dot(-n) >= tol;
        }
    }
    return sat_overlap(a, b);
}

// First contact of A moving along the unit axis u with B (exact, see the
// header comment); +inf when A never meets B that way.
template <class A, class B>
double first_contact(const A& a, const B& b, Vector2 u, double& width) {
    // Map u onto +x: (x, y) -> (u.x * x + u.y * y, -u.y * x + u.x * y) rotates
    // the axis onto +x for the four axis directions.
    const auto map = [&](Vector2 p) { return Vector2{u.x * p.x + u.y * p.y, -u.y * p.x + u.x * p.y}; };
    const size_t na = a.size(), nb = b.size();
    width = 0;
    if (na == 0 || nb == 0) return INFINITY;
    double alo = INFINITY, ahi = -INFINITY, blo = INFINITY, bhi = -INFINITY;
    for (size_t i = 0; i < na; ++i) {
        const double y = map(a.vertex(i)).y;
        alo = std::fmin(alo, y), ahi = std::fmax(ahi, y);
    }
    for (size_t i = 0; i < nb; ++i) {
        const double y = map(b.vertex(i)).y;
        blo = std::fmin(blo, y), bhi = std::fmax(bhi, y);
    }
    const double ylo = std::fmax(alo, blo), yhi = std::fmin(ahi, bhi);
    width = yhi - ylo;
    if (!(ylo <= yhi)) return INFINITY;
    // Extent of a vertex list's slice at height y: (min x, max x).
    const auto slice = [&](const auto& s, size_t n, double y, double& lo, double& hi) {
        lo = INFINITY, hi = -INFINITY;
        for (size_t i = 0; i < n; ++i) {
            const Vector2 p = map(s.vertex(i)), q = map(s.vertex((i + 1) % n));
            if (p.y == y) lo = std::fmin(lo, p.x), hi = std::fmax(hi, p.x);
            if ((p.y < y && y < q.y) || (q.y < y && y < p.y)) {
                const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
                lo = std::fmin(lo, x), hi = std::fmax(hi, x);
            }
        }
    };
    double best = INFINITY;
    const auto consider = [&](double y) {
        if (y < ylo || y > yhi) return;
        double al, ah, bl, bh;
        slice(a, na, y, al, ah);
        slice(b, nb, y, bl, bh);
        if (ah < al || bh < bl) return;  // numerically empty slice
        best = std::fmin(best, bl - ah);
    };
    consider(ylo);
    consider(yhi);
    for (size_t i = 0; i < na; ++i) consider(map(a.vertex(i)).y);
    for (size_t i = 0; i < nb; ++i) consider(map(b.vertex(i)).y);
    if (!(best >= 0)) return INFINITY;  // B lies behind A on this axis (or they overlap)
    return best;
}

template <class A, class B>
double cast_axis(const A& a, const B& b, Vector2 u) {
    double width = 0;
    const double tc = first_contact(a, b, u, width);
    if (!(tc <= kCastLimit) || !(width > kGrazingWidth)) return INFINITY;
    return tc + EPS / 2;
}

template <class A, class B>
Proximity convex_distance(const A& a, const B& b) {
    if (convex_intersects(a, b)) return Proximity::intersecting();
    Simplex s;
    const Vector2 s0 = minkowski_support(a, b, {1, 0});
    s.push(s0);
    Vector2 c = s0;
    Vector2 d = -s0;
    for (int k = 0; k < kDistanceIterations; ++k) {
        const Vector2 w = minkowski_support(a, b, d);
        const double progress = (w - c).dot(d);
        if (!(progress > 1e-10 * std::fmax(1.0, c.length_squared()))) break;
        bool repeated = false;
        for (int i = 0; i < s.n; ++i) repeated = repeated || s.p[i] == w;
        if (repeated) break;
        s.push(w);
        c = simplex_closest_point(s, d);
    }
    const double dist = std::sqrt(std::fma(c.x, c.x, c.y * c.y));
    if (dist < EPS) return Proximity::touching();
    const double sx = c.x <= 0 ? 1.0 : -1.0;
    const double sy = c.y <= 0 ? 1.0 : -1.0;
    const double ax = cast_axis(a, b, {sx, 0});
    const double ay = cast_axis(a, b, {0, sy});
    Proximity::Separated r;
    r.separation = -c;
    r.distance = dist;
    r.axis_distances = {sx * ax, sy * ay};
    r.travel[static_cast<size_t>(sx > 0 ? Direction::PosX : Direction::NegX)] = ax;
    r.travel[static_cast<size_t>(sy > 0 ? Direction::PosY : Direction::NegY)] = ay;
    return Proximity::separated(r);
}

}  // namespace qel::geo::gjk
