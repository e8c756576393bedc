#pragma once
// An integer polygon, implicitly closed, vertices kept exactly as given.
// Construction classifies it: convex, or concave with the triangles of its
// ear-clipping triangulation as pieces (the distance code measures a concave
// polygon piece by piece).
#include <memory>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_type.hpp"

namespace qel::geo {

class Polygon {
public:
    Polygon() : Polygon(std::vector<Vertex>{}) {}
    // Never fails: any number of vertices, no reordering or clean-up.
    explicit Polygon(std::vector<Vertex> vertices);
    explicit Polygon(std::span<const Vertex> vertices) : Polygon(std::vector<Vertex>(vertices.begin(), vertices.end())) {}

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const AABB& aabb() const { return aabb_; }
    PolygonKind kind() const { return kind_; }
    bool is_convex() const { return kind_ == PolygonKind::Convex; }

    // The triangles of a concave polygon (each a convex 3-vertex polygon), in
    // triangulation order; empty for a convex one.
    std::span<const Polygon> pieces() const;

    // Mitred offset by amount DBU (geo/offset.cpp): fewer than 3 vertices
    // give nothing, 0 gives an exact float copy.
    std::vector<PolygonF64> offset(int32_t amount) const;

private:
    std::vector<Vertex> vertices_;
    // Pieces never change after construction, so copies share them.
    std::shared_ptr<const std::vector<Polygon>> pieces_;
    AABB aabb_;
    PolygonKind kind_ = PolygonKind::Convex;
};

// The convexity test of Polygon construction: true when no two non-zero
// turn cross products have opposite signs (collinear lists are convex).
bool is_convex_vertex_list(std::span<const Vertex> vertices);

}  // namespace qel::geo
