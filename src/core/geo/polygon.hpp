#pragma once
// An integer polygon, implicitly closed, vertices kept exactly as given.
// Construction classifies it (convex or concave); a concave polygon's pieces,
// the triangles of its triangulation that the distance code measures piece
// by piece, are computed the first time they are asked for, never while a
// polygon is only built, stored, read from a file or written out.
//
// A polygon never changes after construction, so it is a 16-byte handle to
// shared immutable data: copying one (into a keep-out boundary, a Python
// object, a result list) shares the vertex buffer instead of duplicating it.
// A default-constructed or moved-from polygon has no data and reads as the
// empty polygon.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_type.hpp"

namespace qel::geo {

class Polygon {
public:
    Polygon() = default;
    // Never fails: any number of vertices, no reordering or clean-up.
    explicit Polygon(std::vector<Vertex> vertices);
    explicit Polygon(std::span<const Vertex> vertices) : Polygon(std::vector<Vertex>(vertices.begin(), vertices.end())) {}

    const std::vector<Vertex>& vertices() const { return data().vertices; }
    const AABB& aabb() const { return data().aabb; }
    PolygonKind kind() const { return data().kind; }
    bool is_convex() const { return kind() == PolygonKind::Convex; }

    // The triangles of a concave polygon (each a convex 3-vertex polygon), in
    // triangulation order; empty for a convex one. Computed on first use
    // (then kept, shared by every copy of this polygon); a triangulation
    // failure is reported then (geo/triangulation.hpp).
    std::span<const Polygon> pieces() const;
    // Whether pieces() has been computed (for tests and benchmarks).
    bool has_pieces() const;

    // Mitred offset by amount DBU (geo/offset.cpp): fewer than 3 vertices
    // give nothing, 0 gives an exact float copy.
    std::vector<PolygonF64> offset(int32_t amount) const;

private:
    // What a handle points at: 48 bytes, a single 64-byte allocation with
    // the shared_ptr control block (std::make_shared), plus the vertex
    // buffer.
    // The data of a concave polygon is a larger type that also holds the
    // (lazily computed) pieces (see polygon.cpp); kind tells which.
    struct Data {
        std::vector<Vertex> vertices;
        AABB aabb;
        PolygonKind kind = PolygonKind::Convex;
    };
    struct ConcaveData;

    // Tagged so that it never competes with the public constructors in
    // overload resolution (brace-initialised vertex lists).
    struct FromData {};
    Polygon(FromData, std::shared_ptr<const Data> data) : d_(std::move(data)) {}
    const Data& data() const { return d_ ? *d_ : kEmpty; }

    static const Data kEmpty;
    std::shared_ptr<const Data> d_;
};

// The convexity test of Polygon construction: true when no two non-zero
// turn cross products have opposite signs (collinear lists are convex).
bool is_convex_vertex_list(std::span<const Vertex> vertices);

}  // namespace qel::geo
