#pragma once
// The query side of a Boundary: its region as hole-free pieces under a
// spatial index.
//
// Pieces. A solid shape is a piece of the region as it stands, with one
// exception: the outer contour of a union whose holes are marked in the same
// boundary (it would fill them). So the solid shapes whose boxes touch a
// hole's box are united with the holes (counted negatively) and the result
// is cut into hole-free pieces (cut_holes below); every other shape is a
// piece as it is. Paths and polygons of fewer than 3 vertices are always
// pieces as they are (they are never the outer of a hole).
//
// A shape pushed after the index was built is added to it as one more piece
// (it adds to the region wherever it lies); a pushed hole or a compaction
// drops the index, which is rebuilt on the next query.
#include <cstdint>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/predicates.hpp"
#include "geo/shape.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

class Boundary;

// Cuts the region given by signed contours (counter-clockwise solid,
// clockwise hole; the region is where the winding sum is positive) into
// polygons without holes whose union is the region: every hole is opened by
// a vertical (or, for a hole narrower than 2 units, horizontal) cut through
// its middle, and the region is intersected with the strips between the
// cuts. Where a cut crosses a slanted edge the crossing point is rounded to
// the integer grid (the piece may differ from the region by less than one
// unit there). A hole no integer line can cross (inside a 1 x 1 box) is
// left filled.
std::vector<Polygon> cut_holes(std::vector<std::vector<Vertex>> signed_contours);

class RegionIndex {
public:
    explicit RegionIndex(const Boundary& b);

    // Makes shape `pos` of b (just pushed, solid) a piece.
    bool add_solid(const Boundary& b, size_t pos);

    // Calls f(id, piece) for the pieces whose boxes touch box (odd boxes
    // always); ids are unique within the boundary.
    template <class F>
    void visit(const Boundary& b, const AABB& box, F&& f) const;
    // Every piece (f(id, piece)).
    template <class F>
    void visit_all(const Boundary& b, F&& f) const;

    size_t memory_bytes() const;

private:
    void add_piece_position(const AABB& box, size_t pos);
    const Shape& shape_at(const Boundary& b, size_t pos) const;

    util::SpatialIndex shapes_index_;  // ids: positions of pieces among the boundary's shapes
    std::vector<uint32_t> free_;       // the same positions, for visit_all
    std::vector<uint32_t> odd_;        // positions whose boxes are improper (min > max)
    std::vector<Shape> cut_;           // hole-free pieces of the parts with holes
    util::SpatialIndex cut_index_;
};

}  // namespace qel::geo

#include "geo/boundary.hpp"

namespace qel::geo {

inline const Shape& RegionIndex::shape_at(const Boundary& b, size_t pos) const { return b.shapes_[pos]; }

template <class F>
void RegionIndex::visit(const Boundary& b, const AABB& box, F&& f) const {
    const util::IndexBox q = index_box(box);
    shapes_index_.query(q, [&](uint32_t id) { f(size_t{id}, shape_at(b, id)); });
    for (uint32_t id : odd_) f(size_t{id}, shape_at(b, id));
    if (!cut_.empty())
        cut_index_.query(q, [&](uint32_t id) { f(size_t{0x80000000u} + id, cut_[id]); });
}

template <class F>
void RegionIndex::visit_all(const Boundary& b, F&& f) const {
    for (uint32_t id : free_) f(size_t{id}, shape_at(b, id));
    for (size_t j = 0; j < cut_.size(); ++j) f(size_t{0x80000000u} + j, cut_[j]);
}

}  // namespace qel::geo
