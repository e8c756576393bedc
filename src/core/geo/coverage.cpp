/*
 * Decides whether one float polygon covers another. Every vertex of the contained polygon must
 * pass the container's inside test, which allows a tolerance of kCoverageEps. Unless the container
 * is known to be convex, no pair of edges may cross properly and the vertex centroid must also
 * test inside. polygon_covers chooses the convex or the general point test from the container's
 * kind, and classifies the container when its kind is unclassified. The prepared variant takes
 * both the test and the convexity from the PreparedPolygon.
 */
#include "geo/coverage.hpp"

#include <cmath>

#include "geo/pip.hpp"

namespace qel::geo {
namespace {

// A proper crossing of an edge of K with an edge of M, away from the ends.
bool edges_cross(std::span<const Vector2> k, std::span<const Vector2> m) {
    const size_t nk = k.size(), nm = m.size();
    for (size_t i = 0; i < nk; ++i) {
        const Vector2 P = k[i], Q = k[(i + 1) % nk];
        for (size_t j = 0; j < nm; ++j) {
            if (edges_cross_properly(P, Q, m[j], m[(j + 1) % nm])) return true;
        }
    }
    return false;
}

template <class Test>
bool covers(std::span<const Vector2> k, std::span<const Vector2> m, bool convex_shortcut, Test&& inside) {
    // An empty contained polygon is never covered.
    if (m.empty()) return false;
    for (const Vector2& p : m)
        if (!inside(p.x, p.y)) return false;
    if (convex_shortcut) return true;
    // All vertices can test inside while an edge still leaves the container between them; a proper
    // crossing proves that it does.
    if (edges_cross(k, m)) return false;
    double sx = 0, sy = 0;
    for (const Vector2& p : m) sx += p.x, sy += p.y;
    const double n = static_cast<double>(m.size());
    // The vertex centroid is one more inside probe, for an outline that leaves the container only
    // where edges meet at their ends.
    return inside(sx / n, sy / n);
}

}  // namespace

bool polygon_covers(const PolygonF64& container, const PolygonF64& contained) {
    const auto& k = container.vertices();
    bool convex = false;
    switch (container.kind()) {
        case PolygonKind::Convex: convex = true; break;
        case PolygonKind::Concave: convex = false; break;
        case PolygonKind::Unclassified: convex = is_convex_f64(k); break;
    }
    const auto inside = [&](double x, double y) {
        return convex ? point_in_convex_polygon(k, x, y, kCoverageEps) : point_in_polygon(k, x, y, kCoverageEps);
    };
    // The convex shortcut is passed as false here, so even a convex container runs the crossing
    // and centroid tests.
    return covers(k, contained.vertices(), false, inside);
}

bool polygon_covers_prepared_slice(const PreparedPolygon& container, std::span<const Vector2> points) {
    const auto inside = [&](double x, double y) { return container.contains(x, y, kCoverageEps); };
    return covers(container.points(), points, container.is_convex(), inside);
}

}  // namespace qel::geo
