#include "geo/cluster_union.hpp"

#include <cmath>

#include "geo/boolean_f64.hpp"
#include "geo/pip.hpp"
#include "geo/touching_clusters.hpp"

namespace qel::geo {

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
    return group_polygons_with_holes(run_f64(std::move(contours), {}, BoolOp::UnionSubject));
}

std::vector<PolygonWithHolesF64> unite_touching_f64(std::span<const PolygonF64> polygons) {
    std::vector<AABB> boxes;
    std::vector<char> take;
    boxes.reserve(polygons.size());
    take.reserve(polygons.size());
    for (const PolygonF64& p : polygons) {
        boxes.push_back(p.aabb());
        take.push_back(is_union_ready(p));
    }
    std::vector<PolygonWithHolesF64> out;
    for (const std::span<const uint32_t> cluster : touching_clusters(boxes, take)) {
        if (cluster.size() == 1) {
            const PolygonF64& p = polygons[cluster[0]];
            const bool convex = p.kind() == PolygonKind::Convex ||
                                (p.kind() == PolygonKind::Unclassified && is_convex_f64(p.vertices()));
            if (convex) {
                if (p.signed_area() == 0) continue;  // no material
                out.push_back({PolygonF64(p.to_ccw(), PolygonKind::Convex), {}});
                continue;
            }
        }
        for (PolygonWithHolesF64& r : unite_cluster_f64(polygons, cluster)) out.push_back(std::move(r));
    }
    return out;
}

}  // namespace qel::geo
