#pragma once
// A floating-point polygon (DBU), implicitly closed. Its integer box is
// computed on first request and then kept.
#include <optional>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon_type.hpp"
#include "geo/vector2.hpp"

namespace qel::geo {

class Polygon;
struct Rectangle;

class PolygonF64 {
public:
    PolygonF64() = default;
    PolygonF64(std::vector<Vector2> vertices, PolygonKind kind) : vertices_(std::move(vertices)), kind_(kind) {}

    static PolygonF64 from_vertex_list(std::span<const Vertex> vertices);  // Unclassified
    static PolygonF64 from_rectangle(const Rectangle& r);                 // Convex
    static PolygonF64 from_polygon(const Polygon& p);                     // kind carried over

    const std::vector<Vector2>& vertices() const { return vertices_; }
    std::vector<Vector2>& mutable_vertices() {
        box_.reset();
        return vertices_;
    }
    PolygonKind kind() const { return kind_; }

    // floor of the minima, ceiling of the maxima, saturated to i32; NaN
    // coordinates are skipped; the canonical empty box for no vertices.
    const AABB& aabb() const;
    bool has_cached_aabb() const { return box_.has_value(); }

    // Counter-clockwise copy: reversed when the signed area is negative.
    std::vector<Vector2> to_ccw() const;
    // Halves away from zero, saturated, NaN -> 0.
    std::vector<Vertex> to_vertex_list() const;

    double signed_area() const;

private:
    std::vector<Vector2> vertices_;
    PolygonKind kind_ = PolygonKind::Unclassified;
    mutable std::optional<AABB> box_;
};

}  // namespace qel::geo
