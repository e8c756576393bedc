#pragma once
// An integer polygon, implicitly closed, vertices kept exactly as given.
// Construction classifies it (convex or concave); a concave polygon's pieces,
// the triangles of its triangulation that the distance code measures piece
// by piece, are computed the first time they are asked for, never while a
// polygon is only built, stored, read from a file or written out.
//
// A polygon never changes after construction, so it is a 20-byte handle to
// shared immutable data: copying one (into a keep-out boundary, a Python
// object, a result list) shares the vertex buffer instead of duplicating it.
// A polygon that is an axis-aligned box is held in place instead (see the
// box form below): no allocation until its vertex list is asked for.
//
// Every const member may be called from several threads at once on the same
// polygon (the checker's workers and the viewer's painters read one library):
// nothing a reader can see is ever changed in place. The two caches (a box's
// vertex list, a concave polygon's pieces) are each built once and published
// atomically.
// A default-constructed or moved-from polygon has no data and reads as the
// empty polygon.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/packed_ref.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_type.hpp"

namespace qel::geo {

class Polygon {
public:
    Polygon() = default;
    // Never fails: any number of vertices, no reordering or clean-up.
    explicit Polygon(std::vector<Vertex> vertices);
    explicit Polygon(std::span<const Vertex> vertices);
    Polygon(const Polygon& o);
    Polygon(Polygon&& o) noexcept;
    Polygon& operator=(Polygon o) noexcept;
    ~Polygon();

    // The vertex list as given. A polygon held in its box form (below)
    // builds the list here the first time and publishes it beside the box
    // (the box itself is never rewritten); the reference stays valid while
    // this polygon, or the polygon it is moved into, lives.
    const std::vector<Vertex>& vertices() const;
    // The same vertices without building the list: what the writer, the
    // float conversion and transforms read.
    std::size_t vertex_count() const;
    Vertex vertex(std::size_t i) const;
    // Appends the vertices to out, in order.
    void append_vertices(std::vector<Vertex>& out) const;

    AABB aabb() const;
    PolygonKind kind() const;
    bool is_convex() const { return kind() == PolygonKind::Convex; }
    // Whether the polygon is held in its box form (for tests and benchmarks).
    bool is_box_form() const { return form() != kHandle; }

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
    // What a handle points at: one allocation of the count and these
    // fields, plus the vertex buffer. The data of a concave polygon is a
    // larger type that also holds the (lazily computed) pieces (see
    // polygon.cpp); kind tells which.
    struct Data : SharedCount {
        std::vector<Vertex> vertices;
        AABB aabb;
        PolygonKind kind = PolygonKind::Convex;

        static void destroy(const Data* d);
    };
    struct ConcaveData;

    // The box form. Most polygons read from files are boxes: four corners,
    // often with the first repeated as a closing fifth point, starting at
    // any corner and running either way. Such a polygon is held as its box
    // (16 bytes in place of the handle, no allocation) and a form number
    // that says how to list the corners: form = 1 + (start corner: bit 0
    // max x, bit 1 max y) + 4 * (first step along y) + 8 * (closed). Only
    // boxes with positive width and height take it, so every form lists
    // distinct corners and reads back exactly the vertices it was made of.
    //
    // The form and the vertex list built for vertices() share one atomic
    // word: tag = form + (list slot << kFormBits), slot 0 meaning none yet.
    // The slot names the list in a table of published lists (polygon.cpp);
    // the first reader to build a list installs it by compare-exchange, a
    // reader that loses frees its own copy. A handle-form polygon's tag is 0.
    static constexpr uint8_t kHandle = 0;
    static constexpr unsigned kFormBits = 5;
    static constexpr uint32_t kFormMask = (1u << kFormBits) - 1;
    uint8_t form() const { return static_cast<uint8_t>(tag_.load(std::memory_order_relaxed) & kFormMask); }
    const std::vector<Vertex>& box_vertices() const;
    // The form of a box-shaped list (box is its AABB), or kHandle.
    static uint8_t box_form_of(std::span<const Vertex> vertices, const AABB& box);
    void make_box(const AABB& box, uint8_t form);
    void make(std::span<const Vertex> vertices, std::vector<Vertex>* owned);
    void make_handle(std::vector<Vertex> vertices, const AABB& box);
    AABB box() const { return {{w_[0], w_[1]}, {w_[2], w_[3]}}; }
    const Data* handle() const { return form() == kHandle ? packed::load<Data>(w_) : nullptr; }
    const Data& data() const;

    static Polygon from_data(const Data* adopted);

    static const Data kEmpty;
    // Box form: min.x, min.y, max.x, max.y. Handle form: the data pointer
    // in the first two words (null for the empty polygon). Neither form nor
    // words change after construction; only the list slot of a box form is
    // set, once, by the reader that builds the list.
    int32_t w_[4] = {0, 0, 0, 0};
    mutable std::atomic<uint32_t> tag_{kHandle};
};

// The convexity test of Polygon construction: true when no two non-zero
// turn cross products have opposite signs (collinear lists are convex).
bool is_convex_vertex_list(std::span<const Vertex> vertices);

}  // namespace qel::geo
