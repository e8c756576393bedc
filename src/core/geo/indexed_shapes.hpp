#pragma once
// A region held as an append-only list of shapes with a box index over them
// (util/spatial_index.hpp): the form in which the interaction cache keeps
// its forbidden and required regions, so that a legality or distance query
// visits only the shapes near the footprint.
//
// The region is the union of the shapes, exactly as for a Boundary, but the
// shapes are never compacted into unions: every question the cache is asked
// is answered shape by shape (a footprint overlaps a union exactly when it
// overlaps one of its shapes; the distance to a union is the least distance
// to any of them; so is the travel along an axis), and an uncompacted list
// keeps each piece as small as it was pushed, holes as holes (a ring pushed
// as hole-free pieces stays a ring). Appending costs amortised O(log^2 n);
// positions never change, so the index stores them directly.
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/boundary.hpp"
#include "geo/proximity.hpp"
#include "geo/shape.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

class IndexedShapes {
public:
    void push(Shape shape);
    // Many at once: the index takes the batch as one tree (a query then
    // visits fewer trees than after as many single pushes).
    void push_all(std::span<const Shape> shapes);
    void push_all(const Boundary& region) { push_all(region.shapes()); }

    const std::vector<Shape>& shapes() const { return shapes_; }
    size_t size() const { return shapes_.size(); }
    bool empty() const { return shapes_.empty(); }
    // Union of the shapes' boxes; the canonical empty box when empty.
    const AABB& aabb() const { return aabb_; }
    // The shapes as a Boundary value (pushed in order, not compacted).
    Boundary to_boundary() const { return Boundary::from_shapes(shapes_); }

    // Positions of every shape whose box touches or overlaps `box` (closed
    // boxes), in no particular order. Shapes whose box is empty (a
    // rectangle given with swapped corners) are reported for every query,
    // since their box says nothing about where they are.
    void touching(const AABB& box, std::vector<uint32_t>& out) const;

    // The proximity of `a` to the region: what folding a.distance(s) over
    // every shape s in order gives (Boundary::distance of a one-shape
    // boundary against these shapes), computed from the shapes that can
    // decide it. Equal to the full fold in kind, distance, separation and
    // the four directional travels; an infinite signed axis distance may
    // carry either sign (the full fold takes the sign of the first shape,
    // which says nothing).
    Proximity distance_from(const Shape& a) const;

private:
    std::vector<Shape> shapes_;
    AABB aabb_;
    util::SpatialIndex index_;       // proper boxes, keyed by position
    std::vector<uint32_t> odd_;      // positions of shapes with empty boxes
};

}  // namespace qel::geo
