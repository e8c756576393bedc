#include "geo/cluster_union.hpp"

#include <algorithm>
#include <cmath>

#include "geo/boolean.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/pip.hpp"
#include "geo/touching_clusters.hpp"
#include "util/interruption.hpp"

namespace qel::geo {

namespace {

using Contours = std::vector<std::vector<Vector2>>;

// Clusters of more contours than this are united in chunks.
//
// Why: Clipper keeps its active edges in a list, so a union costs about
// (edges) x (edges crossing a scanline). Densely overlapping shapes put
// every one of them on the scanline (3,000 identical squares: 3,000 edges
// on each), which makes one union of a large dense cluster quadratic; a
// union of the same shapes in chunks of a few hundred, merged pairwise,
// costs about n log n there, since each partial union is much smaller than
// its inputs. It is also where a long union answers an interrupt: between
// two chunks.
constexpr size_t kUnionChunk = 256;

Contours united(Contours contours) {
    if (contours.size() <= kUnionChunk) return clipper::overlay_f64(contours, {}, BoolOp::UnionSubject);
    // Chunks of neighbours (by left edge), so that each partial union
    // shrinks; the order of the merged contours is internal either way.
    std::vector<std::pair<double, uint32_t>> order;
    order.reserve(contours.size());
    for (uint32_t i = 0; i < contours.size(); ++i) {
        double left = INFINITY;
        for (const Vector2& v : contours[i]) left = std::fmin(left, v.x);
        order.push_back({left, i});
    }
    std::sort(order.begin(), order.end());
    std::vector<Contours> parts;
    for (size_t start = 0; start < order.size(); start += kUnionChunk) {
        util::poll_interrupt();
        Contours chunk;
        const size_t stop = std::min(order.size(), start + kUnionChunk);
        chunk.reserve(stop - start);
        for (size_t k = start; k < stop; ++k) chunk.push_back(std::move(contours[order[k].second]));
        parts.push_back(clipper::overlay_f64(chunk, {}, BoolOp::UnionSubject));
    }
    // Pairwise merges of neighbouring parts. A union's contours keep their
    // winding (outers counter-clockwise, holes clockwise): the winding of
    // two of them together is 0, 1 or 2, never below 0, and non-zero
    // filling gives their union.
    while (parts.size() > 1) {
        std::vector<Contours> next;
        next.reserve((parts.size() + 1) / 2);
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            util::poll_interrupt();
            Contours both = std::move(parts[i]);
            both.insert(both.end(), std::make_move_iterator(parts[i + 1].begin()),
                        std::make_move_iterator(parts[i + 1].end()));
            next.push_back(clipper::overlay_f64_wound(both, {}, BoolOp::UnionSubject));
        }
        if (parts.size() % 2 == 1) next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    return std::move(parts.front());
}

}  // namespace

bool is_union_ready(const PolygonF64& polygon) {
    if (polygon.vertices().size() < 3) return false;
    for (const Vector2& v : polygon.vertices())
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    return true;
}

std::vector<PolygonWithHolesF64> unite_cluster_f64(std::span<const PolygonF64> polygons,
                                                   std::span<const uint32_t> members) {
    std::vector<std::vector<Vector2>> contours;
    contours.reserve(members.size());
    for (uint32_t i : members)
        if (is_union_ready(polygons[i])) contours.push_back(polygons[i].vertices());
    return group_polygons_with_holes(polygons_of<PolygonF64>(united(std::move(contours)), PolygonKind::Unclassified));
}

void for_each_touching_union_f64(
    std::span<const PolygonF64> polygons,
    const std::function<void(std::span<const uint32_t> members, std::vector<PolygonWithHolesF64>& regions)>& f) {
    std::vector<AABB> boxes;
    std::vector<char> take;
    boxes.reserve(polygons.size());
    take.reserve(polygons.size());
    for (const PolygonF64& p : polygons) {
        boxes.push_back(p.aabb());
        take.push_back(is_union_ready(p));
    }
    std::vector<PolygonWithHolesF64> regions;
    util::InterruptPoint point(16);
    for (const std::span<const uint32_t> cluster : touching_clusters(boxes, take)) {
        point.step();
        regions.clear();
        if (cluster.size() == 1) {
            const PolygonF64& p = polygons[cluster[0]];
            const bool convex = p.kind() == PolygonKind::Convex ||
                                (p.kind() == PolygonKind::Unclassified && is_convex_f64(p.vertices()));
            if (convex) {
                if (p.signed_area() == 0) continue;  // no material
                regions.push_back({PolygonF64(p.to_ccw(), PolygonKind::Convex), {}});
                f(cluster, regions);
                continue;
            }
        }
        regions = unite_cluster_f64(polygons, cluster);
        f(cluster, regions);
    }
}

std::vector<PolygonWithHolesF64> unite_touching_f64(std::span<const PolygonF64> polygons) {
    std::vector<PolygonWithHolesF64> out;
    for_each_touching_union_f64(polygons, [&](std::span<const uint32_t>, std::vector<PolygonWithHolesF64>& regions) {
        for (PolygonWithHolesF64& r : regions) out.push_back(std::move(r));
    });
    return out;
}

}  // namespace qel::geo
