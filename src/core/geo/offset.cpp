/*
 * Offsets integer shapes by going through float polygons. A polygon is made counter-clockwise and
 * offset with mitred or round joins, and each float contour that comes back is rounded outward to
 * an integer polygon by to_enclosing_polygon. Rectangles skip the float path and grow their box
 * directly. Results are lists because one offset can split a polygon into several pieces or remove
 * it entirely.
 */
#include "geo/offset.hpp"

#include <cmath>

#include "geo/clipper_adapter.hpp"
#include "geo/predicates.hpp"
#include "geo/shape.hpp"
#include "util/saturate.hpp"

namespace qel::geo {
namespace {

std::vector<PolygonF64> run_offset(const PolygonF64& polygon, double distance, clipper::Join join) {
    if (polygon.vertices().size() < 3) return {};
    const std::vector<Vector2> ccw = polygon.to_ccw();
    auto contours = clipper::offset_f64(ccw, distance, join);
    std::vector<PolygonF64> out;
    out.reserve(contours.size());
    // Every contour is tagged Unclassified; no outer or hole kind is assigned here.
    for (auto& c : contours) out.emplace_back(std::move(c), PolygonKind::Unclassified);
    return out;
}

}  // namespace

std::vector<PolygonF64> offset_f64(const PolygonF64& polygon, double distance) {
    return run_offset(polygon, distance, {clipper::Join::Kind::Mitre, kMitreSharpnessLimit});
}

std::vector<PolygonF64> offset_round_f64(const PolygonF64& polygon, double distance, double step) {
    return run_offset(polygon, distance, {clipper::Join::Kind::Round, step});
}

std::optional<Polygon> to_enclosing_polygon(const PolygonF64& polygon) {
    const auto& v = polygon.vertices();
    const size_t n = v.size();
    if (n < 3) return std::nullopt;
    double sx = 0.0, sy = 0.0;
    for (const Vector2& p : v) {
        sx += p.x;
        sy += p.y;
    }
    // These are vertex means, not the area centroid, and they only choose each vertex's rounding
    // direction. Example: x values 0.3, 4.7 and 4.2 give a mean of about 3.07, so 0.3 floors to 0
    // while 4.7 and 4.2 ceil to 5.
    const double mx = sx / static_cast<double>(n), my = sy / static_cast<double>(n);
    std::vector<Vertex> out;
    out.reserve(n);
    for (const Vector2& p : v) {
        const double x = p.x >= mx ? std::ceil(p.x) : std::floor(p.x);
        const double y = p.y >= my ? std::ceil(p.y) : std::floor(p.y);
        const Vertex q{util::saturate_i32(x), util::saturate_i32(y)};
        // Neighbouring float vertices closer than one unit can round onto
        // the same integer point; a repeated vertex is a zero-length edge,
        // which later consumers (triangulation, width checks) must not see.
        if (out.empty() || !(out.back() == q)) out.push_back(q);
    }
    while (out.size() > 1 && out.back() == out.front()) out.pop_back();
    // The loop above also drops trailing copies of the first vertex, because the closing vertex
    // can round onto it as well.
    return Polygon(std::move(out));
}

std::vector<PolygonF64> Polygon::offset(int32_t amount) const {
    if (vertices().size() < 3) return {};
    PolygonF64 copy = PolygonF64::from_polygon(*this);
    // A zero offset skips the clipper and returns the converted float copy as the only piece.
    if (amount == 0) return {std::move(copy)};
    return offset_f64(copy, static_cast<double>(amount));
}

std::vector<Shape> Shape::offset(int32_t amount) const {
    std::vector<Shape> out;
    if (const Rectangle* r = rectangle()) {
        // Saturated: growing a box near the edge of the coordinate range
        // clamps instead of wrapping round.
        const AABB g = grown_box(r->aabb(), amount);
        // A shrink that collapses the box on either axis leaves min at or above max, so the result
        // is empty.
        if (g.min.x < g.max.x && g.min.y < g.max.y) out.emplace_back(Rectangle(g.min, g.max));
        return out;
    }
    if (const Polygon* p = polygon()) {
        for (const PolygonF64& f : p->offset(amount)) {
            std::optional<Polygon> q = to_enclosing_polygon(f);
            // Rounding can merge vertices until fewer than 3 remain; such pieces are skipped.
            if (q && q->vertices().size() >= 3) out.emplace_back(std::move(*q));
        }
    }
    return out;  // a path never offsets
}

}  // namespace qel::geo
