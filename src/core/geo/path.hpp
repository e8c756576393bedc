#pragma once
// A stroked centre line of integer vertices with a full width and an end
// style.
//
// Polygon form: each consecutive vertex pair gives one segment polygon
// (create_segment_polygon). Butt and Square ends are exact. A Round end has
// no exact polygon form; we approximate each round cap by a half circle of
// kRoundCapSegments chords whose vertices lie on the true arc, so the
// segment polygon is a convex stadium inscribed in the true one (the
// largest gap, at a chord's middle, is h * (1 - cos(pi / (2 * 8))), under 2%
// of the half width). Every operation that needs a path's polygon form
// (DRC, placement, proximity) uses this approximation.
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::geo {

enum class EndStyle : uint8_t { Butt = 0, Round = 1, Square = 2 };

class Path {
public:
    static constexpr int kRoundCapSegments = 8;

    Path() : Path(std::vector<Vertex>{}, 0, EndStyle::Butt) {}
    Path(std::vector<Vertex> vertices, int32_t width, EndStyle end_style);

    const std::vector<Vertex>& vertices() const { return vertices_; }
    int32_t width() const { return width_; }
    EndStyle end_style() const { return end_style_; }
    // Centre-line box grown by ceil(width / 2 * f), f = sqrt(2) for Square.
    const AABB& aabb() const { return aabb_; }

    // The polygon of the segment p0 -> p1 (see the header comment).
    PolygonF64 create_segment_polygon(Vertex p0, Vertex p1) const;
    // One segment polygon per consecutive vertex pair, in path order.
    std::vector<PolygonF64> segment_polygons() const;

private:
    std::vector<Vertex> vertices_;
    AABB aabb_;
    int32_t width_ = 0;
    EndStyle end_style_ = EndStyle::Butt;
};

}  // namespace qel::geo
