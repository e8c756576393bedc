#include "cache/enclosure_complement.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "geo/offset.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/predicates.hpp"
#include "util/spatial_index.hpp"

namespace qel::cache {
namespace {

using geo::AABB;
using geo::Polygon;
using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Shape;
using geo::Vertex;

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

void emit_rounded(const PolygonF64& c, geo::Boundary& out) {
    if (std::optional<Polygon> p = geo::to_enclosing_polygon(c); p && p->vertices().size() >= 3)
        out.push(Shape(std::move(*p)));
}

bool strictly_inside(const AABB& inner, const AABB& outer) {
    return inner.min.x > outer.min.x && inner.min.y > outer.min.y && inner.max.x < outer.max.x &&
           inner.max.y < outer.max.y;
}

// Splits `box` in two through the middle of `through` (across its wider
// side when it has room), pushing both halves; false when `through` is too
// small to cut (under 2 DBU both ways).
bool split_through(const AABB& box, const AABB& through, std::vector<AABB>& work) {
    const int64_t w = int64_t{through.max.x} - through.min.x, h = int64_t{through.max.y} - through.min.y;
    if (w >= 2 && (w >= h || h < 2)) {
        const auto c = static_cast<int32_t>((int64_t{through.min.x} + through.max.x) / 2);
        work.push_back({{c, box.min.y}, box.max});
        work.push_back({box.min, {c, box.max.y}});
        return true;
    }
    if (h >= 2) {
        const auto c = static_cast<int32_t>((int64_t{through.min.y} + through.max.y) / 2);
        work.push_back({{box.min.x, c}, box.max});
        work.push_back({box.min, {box.max.x, c}});
        return true;
    }
    return false;
}

// The clip box minus the allowed regions, as hole-free integer pieces. The
// box is tiled by cutting: a tile from which an allowed region would cut
// out a hole (the region lies strictly inside the tile) is split through
// that region, so that the region opens onto the cut in both halves; a
// tile without such a region is subtracted as it is, using only the
// regions near it (found through a box index). A tile meets about as many
// regions as lie around it, so the whole costs about n log n, not one
// boolean over everything per hole. Float pieces are rounded outward
// (geo::to_enclosing_polygon), as every offset result is.
void push_complement(const AABB& clip, const std::vector<PolygonWithHolesF64>& allowed, geo::Boundary& out) {
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    for (size_t i = 0; i < allowed.size(); ++i)
        entries.push_back({geo::index_box(allowed[i].outer.aabb()), static_cast<uint32_t>(i)});
    index.insert_many(entries);

    std::vector<AABB> work{clip};
    std::vector<uint32_t> near;
    std::vector<PolygonWithHolesF64> subtract;
    while (!work.empty()) {
        const AABB box = work.back();
        work.pop_back();
        near.clear();
        index.query(geo::index_box(box), [&](uint32_t i) { near.push_back(i); });
        if (near.empty()) {
            out.push(Shape(geo::Rectangle(box.min, box.max)));
            continue;
        }
        std::sort(near.begin(), near.end());
        const auto inside = std::find_if(near.begin(), near.end(), [&](uint32_t i) {
            return strictly_inside(allowed[i].outer.aabb(), box);
        });
        if (inside != near.end() && split_through(box, allowed[*inside].outer.aabb(), work)) continue;

        subtract.clear();
        for (uint32_t i : near) subtract.push_back(allowed[i]);
        const PolygonWithHolesF64 tile[] = {box_region(box)};
        const std::vector<PolygonWithHolesF64> parts =
            geo::group_polygons_with_holes(geo::difference_regions_f64(tile, subtract));
        // What remains can still hold a hole in rare shapes (regions that
        // close a loop together); cut through it like through a region.
        const PolygonF64* hole = nullptr;
        for (const PolygonWithHolesF64& p : parts)
            if (!p.holes.empty()) hole = &p.holes.front();
        if (hole && split_through(box, hole->aabb(), work)) continue;
        // (A hole inside a 2x2 box has no room for a shape: left filled.)
        for (const PolygonWithHolesF64& p : parts) emit_rounded(p.outer, out);
    }
}

}  // namespace

std::optional<Polygon> enclosure_clip_rect(const AABB& primary, const AABB& fallback, int32_t margin) {
    const AABB& b = primary.is_empty() ? fallback : primary;
    if (b.is_empty()) return std::nullopt;
    return box_polygon(geo::grown_box(b, margin));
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
    push_complement(clip->aabb(), allowed, out);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace qel::cache
