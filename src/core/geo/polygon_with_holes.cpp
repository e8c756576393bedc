#include "geo/polygon_with_holes.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "geo/boolean_f64.hpp"
#include "geo/offset.hpp"
#include "geo/predicates.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

namespace {

Vector2 point_of(const Vertex& v) { return Vector2::from(v); }
Vector2 point_of(const Vector2& v) { return v; }

const std::vector<Vertex>& points_of(const Polygon& p) { return p.vertices(); }
const std::vector<Vector2>& points_of(const PolygonF64& p) { return p.vertices(); }

// Exact in 128 bits, then rounded: summed in doubles, the products of
// coordinates near 2^31 (about 2^62) lose the area of a small contour far
// from the origin, and even its sign.
double signed_area_of(const Polygon& p) { return 0.5 * static_cast<double>(twice_signed_area(p.vertices())); }
double signed_area_of(const PolygonF64& p) { return p.signed_area(); }

enum class Side { Inside, Outside, On };

// Exact for integer input (products of doubles holding integers below
// 2^31 are exact up to 2^62 after one subtraction; the sign test only needs
// the sign), a plain winding test for float input.
template <class P>
Side classify(const std::vector<P>& ring, Vector2 q) {
    int winding = 0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = point_of(ring[i]), b = point_of(ring[(i + 1) % n]);
        const double cross = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        if (cross == 0 && std::fmin(a.x, b.x) <= q.x && q.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= q.y &&
            q.y <= std::fmax(a.y, b.y))
            return Side::On;
        if (a.y <= q.y) {
            if (b.y > q.y && cross > 0) ++winding;
        } else if (b.y <= q.y && cross < 0) {
            --winding;
        }
    }
    return winding != 0 ? Side::Inside : Side::Outside;
}

// True when the hole's contour lies inside the outer's contour: the first
// hole vertex not on the outer's outline decides (a hole may touch its
// outer at a vertex); a hole lying wholly on the outline counts as inside.
template <class Poly>
bool encloses(const Poly& outer, const Poly& hole) {
    const auto& ring = points_of(outer);
    const auto& h = points_of(hole);
    for (size_t i = 0; i < h.size(); ++i) {
        switch (classify(ring, point_of(h[i]))) {
            case Side::Inside: return true;
            case Side::Outside: return false;
            case Side::On: break;
        }
    }
    for (size_t i = 0; i < h.size(); ++i) {
        const Vector2 a = point_of(h[i]), b = point_of(h[(i + 1) % h.size()]);
        switch (classify(ring, (a + b) * 0.5)) {
            case Side::Inside: return true;
            case Side::Outside: return false;
            case Side::On: break;
        }
    }
    return true;
}

// Assigns each contour either to itself (an outer) or to the outer whose
// hole it is; returns, per contour, the index of the outer it belongs to.
template <class Poly>
std::vector<size_t> owners_of(std::span<const Poly> contours, std::vector<double>& areas) {
    const size_t n = contours.size();
    areas.resize(n);
    std::vector<size_t> owner(n);
    bool any_hole = false;
    for (size_t i = 0; i < n; ++i) {
        areas[i] = signed_area_of(contours[i]);
        owner[i] = i;
        any_hole = any_hole || areas[i] < 0;
    }
    if (!any_hole) return owner;
    util::SpatialIndex outers;
    for (size_t i = 0; i < n; ++i)
        if (areas[i] > 0) outers.insert(static_cast<uint32_t>(i), index_box(contours[i].aabb()));
    for (size_t i = 0; i < n; ++i) {
        if (!(areas[i] < 0)) continue;
        const AABB hb = contours[i].aabb();
        size_t best = i;
        double best_area = INFINITY;
        outers.query(index_box(hb), [&](uint32_t id) {
            const AABB ob = contours[id].aabb();
            if (ob.min.x > hb.min.x || ob.min.y > hb.min.y || ob.max.x < hb.max.x || ob.max.y < hb.max.y) return;
            // The smallest enclosing outer is the innermost one; equal areas
            // keep the earlier outer so the answer does not depend on the
            // index's visiting order.
            if (areas[id] > best_area || (areas[id] == best_area && id > best)) return;
            if (encloses(contours[id], contours[i])) best = id, best_area = areas[id];
        });
        owner[i] = best;
    }
    return owner;
}

template <class Region, class Poly, class Get>
std::vector<Region> group(std::span<const Poly> contours, Get&& take) {
    std::vector<double> areas;
    const std::vector<size_t> owner = owners_of(contours, areas);
    std::vector<size_t> slot(contours.size(), SIZE_MAX);
    std::vector<Region> out;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (owner[i] != i) continue;
        slot[i] = out.size();
        out.push_back(Region{take(i), {}});
    }
    for (size_t i = 0; i < contours.size(); ++i)
        if (owner[i] != i) out[slot[owner[i]]].holes.push_back(take(i));
    return out;
}

std::vector<std::vector<Vector2>> wound(std::span<const PolygonWithHolesF64> regions) {
    std::vector<std::vector<Vector2>> out;
    for (const PolygonWithHolesF64& r : regions) append_wound(r, out);
    return out;
}

std::vector<PolygonF64> overlay(std::span<const PolygonWithHolesF64> a, std::span<const PolygonWithHolesF64> b,
                                BoolOp op) {
    auto contours = clipper::overlay_f64_wound(wound(a), wound(b), op);
    std::vector<PolygonF64> out;
    out.reserve(contours.size());
    for (auto& c : contours) out.emplace_back(std::move(c), PolygonKind::Unclassified);
    return out;
}

}  // namespace

void append_wound(const PolygonWithHolesF64& r, std::vector<std::vector<Vector2>>& out) {
    std::vector<Vector2> o = r.outer.vertices();
    if (r.outer.signed_area() < 0) std::reverse(o.begin(), o.end());
    out.push_back(std::move(o));
    for (const PolygonF64& h : r.holes) {
        std::vector<Vector2> c = h.vertices();
        if (h.signed_area() > 0) std::reverse(c.begin(), c.end());
        out.push_back(std::move(c));
    }
}

std::vector<PolygonF64> union_regions_f64(std::span<const PolygonWithHolesF64> regions) {
    if (regions.empty()) return {};
    return overlay(regions, {}, BoolOp::UnionSubject);
}

std::vector<PolygonF64> difference_regions_f64(std::span<const PolygonWithHolesF64> a,
                                               std::span<const PolygonWithHolesF64> b) {
    if (a.empty()) return {};
    if (b.empty()) return overlay(a, {}, BoolOp::UnionSubject);
    return overlay(a, b, BoolOp::Difference);
}

std::vector<PolygonF64> intersection_regions_f64(std::span<const PolygonWithHolesF64> a,
                                                 std::span<const PolygonWithHolesF64> b) {
    if (a.empty() || b.empty()) return {};
    return overlay(a, b, BoolOp::Intersection);
}

double PolygonWithHolesF64::area() const {
    double a = std::fabs(outer.signed_area());
    for (const PolygonF64& h : holes) a -= std::fabs(h.signed_area());
    return a;
}

std::vector<PolygonF64> PolygonWithHolesF64::contours() const {
    std::vector<PolygonF64> out;
    out.reserve(1 + holes.size());
    out.push_back(outer);
    out.insert(out.end(), holes.begin(), holes.end());
    return out;
}

std::vector<size_t> hole_owners(std::span<const Polygon> contours) {
    std::vector<double> areas;
    return owners_of(contours, areas);
}

std::vector<size_t> hole_owners(std::span<const PolygonF64> contours) {
    std::vector<double> areas;
    return owners_of(contours, areas);
}

std::vector<PolygonWithHoles> group_polygons_with_holes(std::span<const Polygon> contours) {
    return group<PolygonWithHoles>(contours, [&](size_t i) { return contours[i]; });
}

std::vector<PolygonWithHolesF64> group_polygons_with_holes(std::span<const PolygonF64> contours) {
    return group<PolygonWithHolesF64>(contours, [&](size_t i) { return contours[i]; });
}

std::vector<PolygonWithHolesF64> group_polygons_with_holes(std::vector<PolygonF64>&& contours) {
    std::span<const PolygonF64> view(contours);
    return group<PolygonWithHolesF64>(view, [&](size_t i) { return std::move(contours[i]); });
}

std::vector<PolygonF64> offset_with_holes_f64(const PolygonWithHolesF64& region, double distance) {
    std::vector<PolygonF64> grown = offset_f64(region.outer, distance);
    if (region.holes.empty() || grown.empty()) return grown;
    // A hole is a region of its own turned inside out: growing the material
    // shrinks the hole and the other way round. Offset results come wound
    // (outers counter-clockwise, holes clockwise): a dilated C closes into
    // a ring, an eroded hole may leave an island, and both keep their
    // meaning in the wound overlay.
    std::vector<std::vector<Vector2>> subject, clip;
    for (const PolygonF64& h : region.holes) {
        std::vector<PolygonF64> pieces = offset_f64(h, -distance);
        for (PolygonF64& p : pieces) clip.push_back(std::move(p.mutable_vertices()));
    }
    if (clip.empty()) return grown;
    subject.reserve(grown.size());
    for (PolygonF64& g : grown) subject.push_back(std::move(g.mutable_vertices()));
    auto contours = clipper::overlay_f64_wound(subject, clip, BoolOp::Difference);
    std::vector<PolygonF64> out;
    out.reserve(contours.size());
    for (auto& c : contours) out.emplace_back(std::move(c), PolygonKind::Unclassified);
    return out;
}

}  // namespace qel::geo
