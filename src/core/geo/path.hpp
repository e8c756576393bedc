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
//
// Like Polygon, a path never changes after construction and is a 16-byte
// handle to shared immutable data; copies share it. A default-constructed or
// moved-from path has no data and reads as the empty Butt path of width 0.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/packed_ref.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::geo {

enum class EndStyle : uint8_t { Butt = 0, Round = 1, Square = 2 };

class Path {
public:
    static constexpr int kRoundCapSegments = 8;

    Path() = default;
    Path(std::vector<Vertex> vertices, int32_t width, EndStyle end_style);

    const std::vector<Vertex>& vertices() const { return data().vertices; }
    int32_t width() const { return data().width; }
    EndStyle end_style() const { return data().end_style; }
    // Centre-line box grown by ceil(width / 2 * f), f = sqrt(2) for Square.
    const AABB& aabb() const { return data().aabb; }

    // The polygon of the segment p0 -> p1 (see the header comment).
    PolygonF64 create_segment_polygon(Vertex p0, Vertex p1) const;
    // One segment polygon per consecutive vertex pair, in path order.
    std::vector<PolygonF64> segment_polygons() const;

private:
    // What a handle points at: one allocation of the count and these
    // fields, plus the vertex buffer.
    struct Data : SharedCount {
        std::vector<Vertex> vertices;
        AABB aabb;
        int32_t width = 0;
        EndStyle end_style = EndStyle::Butt;

        static void destroy(const Data* d) { delete d; }
    };

    const Data& data() const { return d_ ? *d_.get() : kEmpty; }

    static const Data kEmpty;
    PackedRef<Data> d_;
};

}  // namespace qel::geo
