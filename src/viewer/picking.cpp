/*
 * Picks the shape under a world point. pick_shape keeps the draw-list entries whose box holds the
 * point. Polygons must also pass polygon_contains, which counts points within half a DBU of an
 * edge before asking the winding number. Among the survivors the smallest box area wins, so a
 * small shape on top of a large one is the one picked.
 */
#include "viewer/picking.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geo/predicates.hpp"

namespace qel::viewer {

namespace {

bool box_contains(const geo::AABB& b, geo::Vertex p) {
    return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y;
}

// The differences are taken in int64 so a full-range box (width 2^32 - 1) cannot overflow; the
// product fits in uint64.
uint64_t box_area(const geo::AABB& b) {
    return static_cast<uint64_t>(static_cast<int64_t>(b.max.x) - b.min.x) *
           static_cast<uint64_t>(static_cast<int64_t>(b.max.y) - b.min.y);
}

bool on_edge(geo::Vertex a, geo::Vertex b, geo::Vertex p) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double px = static_cast<double>(p.x) - a.x;
    const double py = static_cast<double>(p.y) - a.y;
    // For a horizontal edge with dx = 10, cross is -10 * py and the bound is 5.25, so points up to
    // 0.525 DBU off the line pass.
    const double cross = px * dy - py * dx;
    if (std::abs(cross) > (std::abs(dx) + std::abs(dy)) * 0.5 + 0.25) return false;
    // Within the segment's extent, with the same half-DBU tolerance.
    const double lo_x = std::min<double>(a.x, b.x) - 0.5, hi_x = std::max<double>(a.x, b.x) + 0.5;
    const double lo_y = std::min<double>(a.y, b.y) - 0.5, hi_y = std::max<double>(a.y, b.y) + 0.5;
    return p.x >= lo_x && p.x <= hi_x && p.y >= lo_y && p.y <= hi_y;
}

}  // namespace

bool polygon_contains(std::span<const geo::Vertex> poly, geo::Vertex p) {
    const size_t n = poly.size();
    if (n == 0) return false;
    // Edges are tested first so boundary points count as inside even where the winding number is
    // zero.
    for (size_t i = 0; i < n; ++i)
        if (on_edge(poly[i], poly[(i + 1) % n], p)) return true;
    return geo::winding_number(poly, p) != 0;
}

std::optional<size_t> pick_shape(const DrawList& items, geo::Vertex p) {
    std::optional<size_t> best;
    uint64_t best_area = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const geo::Shape& s = items[i].shape;
        const geo::AABB& box = items[i].box;
        if (!box_contains(box, p)) continue;
        // Rectangles and paths are judged by their box alone.
        if (const auto* poly = s.polygon(); poly && !polygon_contains(poly->vertices(), p)) continue;
        const uint64_t area = box_area(box);
        // The strict comparison keeps the earliest entry on equal areas.
        if (!best || area < best_area) {
            best = i;
            best_area = area;
        }
    }
    return best;
}

}  // namespace qel::viewer
