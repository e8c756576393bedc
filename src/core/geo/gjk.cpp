/*
 * Implements the simplex steps that drive the GJK loops in gjk.hpp: simplex_contains_origin serves
 * the overlap test and simplex_closest_point serves the distance test. Both steps read the newest
 * point as A = p[n-1]. Each shrinks the simplex in place to the feature that matters and writes
 * the next search direction into d, which the caller's loop passes to the Minkowski support.
 * Calling either step with an empty simplex raises an internal error instead of returning an
 * answer.
 */
#include "geo/gjk.hpp"

#include "errors/internal_error.hpp"
#include "geo/gjk_error.hpp"

namespace qel::geo::gjk {
namespace {

// Callers push the first support point before they call either step, so the simplex should never
// be empty here.
[[noreturn]] void empty_simplex() { throw InternalError(GjkError(GjkError::EmptySimplex{}).render()); }

// Closest point of the segment a -> p to the origin, and its parameter.
Vector2 closest_on_segment(Vector2 a, Vector2 p, double& t) {
    const Vector2 e = p - a;
    const double ee = e.dot(e);
    // A segment whose squared length is below 1e-8 is treated as its end a, with t = 0.
    if (ee < 1e-8) {
        t = 0;
        return a;
    }
    t = std::clamp((-a).dot(e) / ee, 0.0, 1.0);
    return a + e * t;
}

}  // namespace

bool simplex_contains_origin(Simplex& s, Vector2& d) {
    if (s.n == 0) empty_simplex();
    const Vector2 A = s.p[s.n - 1];
    const Vector2 AO = -A;
    if (s.n == 3) {
        const Vector2 C = s.p[0], B = s.p[1];
        const Vector2 AB = B - A, AC = C - A;
        // abPerp is the triple product (AC x AB) x AB: it is perpendicular to AB and points away
        // from C. acPerp likewise points away from B. Both are raw vectors, not unit vectors.
        const Vector2 abPerp = AB * AC.dot(AB) - AC * AB.dot(AB);
        const Vector2 acPerp = AC * AB.dot(AC) - AB * AC.dot(AC);
        const double m = abPerp.dot(AO), q = acPerp.dot(AO);
        const auto keep = [&](Vector2 other, Vector2 dir) {
            s.p[0] = other;
            s.p[1] = A;
            s.n = 2;
            d = dir;
        };
        // When the origin lies beyond edge AB by more than EPS, C is dropped and the search
        // continues along abPerp; edge AC is handled the same way next.
        if (m > EPS) {
            keep(B, abPerp);
            return false;
        }
        if (q > EPS) {
            keep(C, acPerp);
            return false;
        }
        // The origin counts as inside only when it lies on C's side of AB and on B's side of AC,
        // each by at least EPS.
        if (m <= -EPS && q <= -EPS) return true;
        // When the origin is within EPS of an edge, that edge is kept (AC first) and the search
        // goes on, so contact is not reported as overlap.
        if (q > -EPS) {
            keep(C, acPerp);
            return false;
        }
        keep(B, abPerp);
        return false;
    }
    if (s.n == 2) {
        const Vector2 B = s.p[0];
        const Vector2 AB = B - A;
        // The triple product (AB x AO) x AB is the normal of AB towards the origin. It is zero
        // when the origin lies on AB's line, and convex_intersects handles that case.
        d = AO * AB.dot(AB) - AB * AB.dot(AO);
        return false;
    }
    // One point: search towards the origin.
    d = AO;
    return false;
}

Vector2 simplex_closest_point(Simplex& s, Vector2& d) {
    if (s.n == 0) empty_simplex();
    const Vector2 A = s.p[s.n - 1];
    Vector2 X = A;
    if (s.n == 2) {
        const Vector2 B = s.p[0];
        double t;
        X = closest_on_segment(A, B, t);
        const Vector2 e = B - A;
        if (e.dot(e) < 1e-8) {
            s.p[0] = A;
            s.n = 1;
        } else if (t >= 0.9999) {
            s.p[0] = B;
            s.n = 1;
        } else if (t <= 1e-4) {
            s.p[0] = A;
            s.n = 1;
        }
    } else if (s.n == 3) {
        const Vector2 C = s.p[0], B = s.p[1];
        double t1, t2;
        const Vector2 X1 = closest_on_segment(A, B, t1);
        const Vector2 X2 = closest_on_segment(A, C, t2);
        const auto reduce = [&](Vector2 other, double t) {
            if (t >= 0.9999) {
                s.p[0] = other;
                s.n = 1;
            } else if (t <= 1e-4) {
                s.p[0] = A;
                s.n = 1;
            } else {
                s.p[0] = other;
                s.p[1] = A;
                s.n = 2;
            }
        };
        // In the triangle case, the closer of edges AB and AC is kept, with the same end snapping
        // as above; edge BC is not examined.
        if (X2.length_squared() > X1.length_squared()) {
            X = X1;
            reduce(B, t1);
        } else {
            X = X2;
            reduce(C, t2);
        }
    }
    // The next search direction points from the closest point towards the origin.
    d = -X;
    return X;
}

}  // namespace qel::geo::gjk
