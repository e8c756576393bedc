/*
 * Performs float polygon booleans: inputs are checked for vertex count and finite coordinates,
 * then the contour lists go to the clipper float overlay, and each result contour becomes an
 * unclassified PolygonF64. Difference hands this file's validate and run_f64 to
 * checked_difference; intersection returns early on an empty side before validating; the overlap
 * test skips the overlay when the boxes are disjoint.
 */
#include "geo/boolean_f64.hpp"

#include <cmath>
#include <optional>

#include "geo/boolean.hpp"

namespace qel::geo {
namespace {

// Returns only the first failure, with i being the polygon's position in the span: a count under 3
// is reported before coordinates are looked at, so polygon 1 with 2 vertices gives
// DegeneratePolygon{1, 2}.
std::optional<BooleanError> validate(std::span<const PolygonF64> polys) {
    for (size_t i = 0; i < polys.size(); ++i) {
        const auto& v = polys[i].vertices();
        if (v.size() < 3) return BooleanError(BooleanError::DegeneratePolygon{i, v.size()});
        for (const Vector2& p : v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return BooleanError(BooleanError::InvalidFloat{i});
    }
    return std::nullopt;
}

}  // namespace

std::vector<PolygonF64> run_f64(std::vector<std::vector<Vector2>> subject, std::vector<std::vector<Vector2>> clip,
                                BoolOp op) {
    return polygons_of<PolygonF64>(clipper::overlay_f64(subject, clip, op), PolygonKind::Unclassified);
}

std::expected<std::vector<PolygonF64>, BooleanError> difference_f64(std::span<const PolygonF64> subject,
                                                                    std::span<const PolygonF64> clip) {
    return checked_difference(subject, clip, validate, run_f64);
}

std::expected<std::vector<PolygonF64>, BooleanError> intersection_f64(std::span<const PolygonF64> a,
                                                                      std::span<const PolygonF64> b) {
    // An intersection with nothing has no area, so the other list is not validated and may hold
    // invalid polygons without error.
    if (a.empty() || b.empty()) return std::vector<PolygonF64>{};
    if (auto e = validate(a)) return std::unexpected(*e);
    if (auto e = validate(b)) return std::unexpected(*e);
    return run_f64(contours_of(a), contours_of(b), BoolOp::Intersection);
}

bool polygons_overlap_f64(const PolygonF64& a, const PolygonF64& b) {
    const AABB& ba = a.aabb();
    const AABB& bb = b.aabb();
    if (!ba.overlaps(bb)) return false;
    // The overlay runs only when the boxes overlap; a non-empty result means the polygons share
    // area.
    return !clipper::overlay_f64({a.vertices()}, {b.vertices()}, BoolOp::Intersection).empty();
}

}  // namespace qel::geo
