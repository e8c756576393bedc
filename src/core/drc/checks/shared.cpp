#include "drc/checks/shared.hpp"

#include <cmath>
#include <numeric>

#include "geo/boolean_f64.hpp"
#include "geo/pip.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {



void for_each_layer_shape(const library::Cell& cell, uint16_t layer,
                          const std::function<void(const geo::Shape&)>& f) {
    for (const auto& [id, entry] : cell.layers()) {
        if (id.layer != layer) continue;
        for (const geo::Shape& s : entry.shapes()) f(s);
    }
}

std::vector<geo::PolygonF64> layer_polygon_f64s(const library::Cell& cell, uint16_t layer) {
    std::vector<geo::PolygonF64> out;
    for_each_layer_shape(cell, layer, [&](const geo::Shape& s) {
        std::vector<geo::PolygonF64> polys = s.to_polygon_f64s();
        for (geo::PolygonF64& p : polys) out.push_back(std::move(p));
    });
    return out;
}

std::span<const geo::Vertex> shape_vertex_list(const geo::Shape& shape, geo::Vertex (&corners)[4]) {
    if (const geo::Polygon* p = shape.polygon()) return p->vertices();
    if (const geo::Path* p = shape.path()) return p->vertices();
    const geo::AABB b = shape.aabb();
    corners[0] = {b.min.x, b.min.y};
    corners[1] = {b.max.x, b.min.y};
    corners[2] = {b.max.x, b.max.y};
    corners[3] = {b.min.x, b.max.y};
    return corners;
}

bool is_union_ready(const geo::PolygonF64& polygon) {
    if (polygon.vertices().size() < 3) return false;
    for (const geo::Vector2& v : polygon.vertices())
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    return true;
}

std::vector<std::vector<uint32_t>> touching_clusters(std::span<const geo::AABB> boxes, std::span<const char> take) {
    const uint32_t n = static_cast<uint32_t>(boxes.size());
    const auto box = [&](uint32_t i) {
        const geo::AABB& b = boxes[i];
        return util::IndexBox{b.min.x, b.min.y, b.max.x, b.max.y};
    };
    std::vector<uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    util::SpatialIndex index;
    {
        std::vector<util::SpatialIndex::Entry> entries;
        entries.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            if (take[i]) entries.push_back({box(i), i});
        index.insert_many(entries);
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        index.query(box(i), [&](uint32_t j) {
            const uint32_t a = find(i), b = find(j);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        });
    }
    std::vector<std::vector<uint32_t>> clusters;
    std::vector<uint32_t> slot(n, UINT32_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        const uint32_t r = find(i);
        if (slot[r] == UINT32_MAX) {
            slot[r] = static_cast<uint32_t>(clusters.size());
            clusters.emplace_back();
        }
        clusters[slot[r]].push_back(i);
    }
    return clusters;
}

std::vector<std::vector<uint32_t>> touching_clusters(std::span<const geo::PolygonF64> polygons) {
    std::vector<geo::AABB> boxes;
    std::vector<char> take;
    boxes.reserve(polygons.size());
    take.reserve(polygons.size());
    for (const geo::PolygonF64& p : polygons) {
        boxes.push_back(p.aabb());
        take.push_back(is_union_ready(p));
    }
    return touching_clusters(boxes, take);
}

std::vector<geo::PolygonWithHolesF64> union_pieces(std::span<const geo::PolygonF64> polygons) {
    std::vector<geo::PolygonWithHolesF64> out;
    for (const std::vector<uint32_t>& cluster : touching_clusters(polygons)) {
        if (cluster.size() == 1) {
            const geo::PolygonF64& p = polygons[cluster[0]];
            const bool convex =
                p.kind() == geo::PolygonKind::Convex ||
                (p.kind() == geo::PolygonKind::Unclassified && geo::is_convex_f64(p.vertices()));
            if (convex) {
                if (p.signed_area() == 0) continue;  // no material
                out.push_back({geo::PolygonF64(p.to_ccw(), geo::PolygonKind::Convex), {}});
                continue;
            }
        }
        std::vector<std::vector<geo::Vector2>> contours;
        contours.reserve(cluster.size());
        for (uint32_t i : cluster) contours.push_back(polygons[i].vertices());
        for (geo::PolygonWithHolesF64& r :
             geo::group_polygons_with_holes(geo::run_f64(std::move(contours), {}, geo::BoolOp::UnionSubject)))
            out.push_back(std::move(r));
    }
    return out;
}

}  // namespace qel::drc::checks
