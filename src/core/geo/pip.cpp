#include "geo/pip.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qel::geo {

bool point_in_polygon(std::span<const Vector2> v, double x, double y, double eps) {
    const size_t n = v.size();
    if (n == 0) return false;
    return winding_contains(
        n, eps,
        [&](size_t i) {
            const size_t j = (i + 1) % n;
            return std::pair{Vector2{v[i].x - x, v[i].y - y}, Vector2{v[j].x - x, v[j].y - y}};
        },
        [](size_t, Vector2 f, Vector2 e) {
            const Vector2 d = e - f;
            return std::pair{d, std::fabs(d.x) + std::fabs(d.y)};
        });
}

namespace {

// q is known to lie within eps of the line through s and t: is it within
// eps of the segment? H is the projection scaled by |st|, so the tolerance
// is scaled the same way (eps * |st|); comparing H with a bare eps would
// reject points just beyond a vertex although they are within eps of it.
bool on_edge(Vector2 s, Vector2 t, Vector2 q, double eps) {
    const Vector2 st = t - s;
    const double E = st.dot(st);
    const double H = (q - s).dot(st);
    const double tol = eps * std::sqrt(E);
    return -tol <= H && H <= E + tol;
}

}  // namespace

bool point_in_convex_polygon(std::span<const Vector2> v, double x, double y, double eps) {
    const size_t n = v.size();
    if (n < 3) return false;
    if (n == 3) return point_in_polygon(v, x, y, eps);
    const Vector2 q{x, y};
    const double eps2 = eps * eps;
    const double r = (v[1] - v[0]).cross(v[2] - v[0]) < 0 ? -1.0 : 1.0;
    const Vector2 a = q - v[0];

    const Vector2 first = v[1] - v[0];
    const double C = r * first.cross(a);
    if (eps2 * first.dot(first) >= C * C) return on_edge(v[0], v[1], q, eps);
    if (C < 0) return false;

    const Vector2 lastv = v[n - 1] - v[0];
    const double D = r * lastv.cross(a);
    if (eps2 * lastv.dot(lastv) >= D * D) return on_edge(v[0], v[n - 1], q, eps);
    if (D > 0) return false;

    size_t lo = 1, hi = n - 1;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (r * (v[mid] - v[0]).cross(a) > 0)
            lo = mid;
        else
            hi = mid;
    }
    const Vector2 edge = v[hi] - v[lo];
    const double J = r * edge.cross(q - v[lo]);
    if (eps2 * edge.dot(edge) < J * J) return J >= 0;
    return on_edge(v[lo], v[hi], q, eps);
}

bool is_convex_f64(std::span<const Vector2> v) {
    const size_t n = v.size();
    if (n <= 3) return true;
    bool pos = false, neg = false;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 p = v[(i + n - 1) % n], c = v[i], nx = v[(i + 1) % n];
        const double k = (c - p).cross(nx - c);
        if (k > 0) pos = true;
        if (k < 0) neg = true;
        if (pos && neg) return false;
    }
    return true;
}

}  // namespace qel::geo
