#include "cache/enclosure_complement.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "geo/offset.hpp"
#include "geo/polygon_with_holes.hpp"

namespace qel::cache {
namespace {

using geo::AABB;
using geo::Polygon;
using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Shape;
using geo::Vertex;

int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

Polygon box_polygon(const AABB& b) {
    return Polygon(std::vector<Vertex>{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}});
}

PolygonWithHolesF64 box_region(const AABB& b) { return {PolygonF64::from_polygon(box_polygon(b)), {}}; }

// Where the inner layer is enclosed deeply enough: the union of the outer
// layer's shapes (holes kept as holes), shrunk by m. Shrinking the union,
// not each shape, keeps abutting outer shapes one piece of metal.
std::vector<PolygonWithHolesF64> allowed_regions(const geo::Boundary& outer, int32_t margin) {
    std::vector<PolygonWithHolesF64> shapes;
    for (const Shape& s : outer.shapes()) {
        if (s.is_path()) continue;  // a path allows nothing
        Polygon p = s.to_polygon();
        if (p.vertices().size() >= 3) shapes.push_back({PolygonF64::from_polygon(p), {}});
    }
    if (shapes.empty()) return {};
    std::vector<PolygonF64> eroded;
    for (const PolygonWithHolesF64& region : geo::group_polygons_with_holes(geo::union_regions_f64(shapes))) {
        if (margin == 0) {
            for (PolygonF64& c : region.contours()) eroded.push_back(std::move(c));
            continue;
        }
        for (PolygonF64& c : geo::offset_with_holes_f64(region, -static_cast<double>(margin)))
            eroded.push_back(std::move(c));
    }
    return geo::group_polygons_with_holes(std::move(eroded));
}

// The region as hole-free integer pieces: a box is cut in two through the
// first hole its part of the region still has, until no part has one (a cut
// through a hole opens it onto the cut in both halves, so the number of
// boxes stays below twice the number of holes). Float pieces are rounded
// outward (geo::to_enclosing_polygon), as every offset result is.
void push_hole_free(const PolygonWithHolesF64& region, geo::Boundary& out) {
    const auto emit = [&out](const PolygonF64& c) {
        if (std::optional<Polygon> p = geo::to_enclosing_polygon(c); p && p->vertices().size() >= 3)
            out.push(Shape(std::move(*p)));
    };
    if (region.holes.empty()) {
        emit(region.outer);
        return;
    }
    const PolygonWithHolesF64 whole[] = {region};
    std::vector<AABB> work{region.outer.aabb()};
    while (!work.empty()) {
        const AABB box = work.back();
        work.pop_back();
        const PolygonWithHolesF64 clip[] = {box_region(box)};
        const std::vector<PolygonWithHolesF64> parts =
            geo::group_polygons_with_holes(geo::intersection_regions_f64(clip, whole));
        const PolygonF64* hole = nullptr;
        for (const PolygonWithHolesF64& p : parts)
            if (!p.holes.empty()) hole = &p.holes.front();
        if (!hole) {
            for (const PolygonWithHolesF64& p : parts) emit(p.outer);
            continue;
        }
        const AABB hb = hole->aabb();
        if (int64_t{hb.max.x} - hb.min.x >= 2) {
            const auto c = static_cast<int32_t>((int64_t{hb.min.x} + hb.max.x) / 2);
            work.push_back({{c, box.min.y}, box.max});
            work.push_back({box.min, {c, box.max.y}});
        } else if (int64_t{hb.max.y} - hb.min.y >= 2) {
            const auto c = static_cast<int32_t>((int64_t{hb.min.y} + hb.max.y) / 2);
            work.push_back({{box.min.x, c}, box.max});
            work.push_back({box.min, {box.max.x, c}});
        } else {
            // A hole inside a 2x2 box has no room for a shape: leave it
            // filled (forbidden).
            for (const PolygonWithHolesF64& p : parts) emit(p.outer);
        }
    }
}

}  // namespace

std::optional<Polygon> enclosure_clip_rect(const AABB& primary, const AABB& fallback, int32_t margin) {
    const AABB& b = primary.is_empty() ? fallback : primary;
    if (b.is_empty()) return std::nullopt;
    const int64_t m = margin;
    return box_polygon({{clamp_i32(b.min.x - m), clamp_i32(b.min.y - m)}, {clamp_i32(b.max.x + m), clamp_i32(b.max.y + m)}});
}

std::optional<geo::Boundary> enclosure_complement(const geo::Boundary& outer, int32_t margin, const AABB& primary) {
    std::optional<Polygon> clip = enclosure_clip_rect(primary, outer.aabb(), margin);
    if (!clip) return std::nullopt;
    const std::vector<PolygonWithHolesF64> allowed = allowed_regions(outer, margin);
    geo::Boundary out;
    if (allowed.empty()) {
        out.push(Shape(std::move(*clip)));
        return out;
    }
    const PolygonWithHolesF64 clip_region[] = {box_region(clip->aabb())};
    for (const PolygonWithHolesF64& r :
         geo::group_polygons_with_holes(geo::difference_regions_f64(clip_region, allowed)))
        push_hole_free(r, out);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace qel::cache
