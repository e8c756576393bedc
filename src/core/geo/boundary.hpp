#pragma once
// A keep-out (or must-cover) region held as a list of shapes with a running
// bounding box.
//
// The region. Every shape pushed is solid; a boolean result's hole contour
// (a union or a difference that encloses empty space) is kept as a shape
// marked as a hole. The region is the set of points where the number of
// solid shapes containing the point exceeds the number of hole contours
// containing it; with no holes, simply the union of the shapes. Holes only
// come from unions (compact, merged, expand) and from push_hole, and each
// lies inside the outer contour it came with, so the count never goes
// negative.
//
// Nothing merges implicitly. push and merge append; the region is already
// exact as a list of overlapping shapes, and every query works on it as
// such: the distance to a union is the least distance to any of its pieces,
// a footprint overlaps the union exactly when it overlaps one of them, and
// the axis travel to it is the least travel to any of them. Queries go
// through a spatial index over the pieces (util/spatial_index.hpp), built on
// the first query and kept up to date by later pushes, and visit only the
// pieces near the query. Parts of the region that have holes are queried
// through hole-free pieces cut from them (boundary_pieces.cpp).
//
// Merged outlines are made on request only: compact() (the documented
// one-shot procedure, exact result and order, for callers that read the
// pieces in order), merged() (the same region united per group of touching
// shapes, order internal), and the grown regions expand/expand_round.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/shape.hpp"
#include "geo/tiled_union.hpp"

namespace qel::geo {

class Proximity;
class BoundaryIndex;
class RegionIndex;

class Boundary {
public:
    Boundary();
    ~Boundary();
    Boundary(const Boundary& other);
    Boundary& operator=(const Boundary& other);
    Boundary(Boundary&& other) noexcept;
    Boundary& operator=(Boundary&& other) noexcept;

    // Pushes each shape in order (no compaction).
    static Boundary from_shapes(std::vector<Shape> shapes);
    // The region given by the contours of a boolean result (geo/boolean.hpp,
    // every contour a separate polygon): counter-clockwise contours are
    // solid, clockwise ones are holes.
    static Boundary from_contours(std::vector<Polygon> contours);

    // Every reader first runs a compaction requested by compact_later().
    const std::vector<Shape>& shapes() const {
        settle();
        return shapes_;
    }
    // Union of the shapes' boxes; the canonical empty box when empty.
    const AABB& aabb() const {
        settle();
        return aabb_;
    }
    size_t size() const { return shapes().size(); }
    bool empty() const { return shapes().empty(); }
    // Whether shape i is a hole contour (see above).
    bool is_hole(size_t i) const {
        settle();
        return !holes_.empty() && holes_[i] != 0;
    }
    bool has_holes() const {
        settle();
        return !holes_.empty();
    }
    // Bytes held by the shapes and the indexes (for benchmarks).
    size_t memory_bytes() const;

    // Appends one shape and grows the box; no compaction.
    void push(Shape shape);
    // Appends a hole contour: its inside leaves the region (see above).
    void push_hole(Polygon contour);
    // Appends copies of other's shapes (holes stay holes) and grows the box
    // by other's box. The region becomes the union of both; nothing is
    // merged (call compact() or merged() for outlines).
    void merge(const Boundary& other);
    // The region grown by amount DBU with mitred corners (negative shrinks
    // every shape on its own, holes growing instead; collapsed shapes vanish;
    // paths unchanged), merged per touching group (see merged()). amount 0
    // returns a plain copy.
    Boundary expand(int32_t amount) const;
    // The same with round corners whose arcs are split into chords of
    // angular step `step` radians; rectangles become polygons.
    Boundary expand_round(int32_t amount, double step) const;

    // The same region with every group of shapes whose boxes touch (closed
    // boxes, transitively) united: outer and hole contours, a lone shape kept
    // as it is, paths and polygons of fewer than 3 vertices carried along.
    // Each group is united on its own, so the cost grows with the group, not
    // with the boundary. The order of the result is internal (groups in the
    // order of their first shape). A group of more than `tile_edges` edges
    // is united in tiles of about that many edges each, glued back
    // together (geo/tiled_union.hpp): the same set, strictly simple
    // contours, in time about linear in the group's edges.
    Boundary merged(size_t tile_edges = kTileUnionEdges) const;

    // Merges shapes whose boxes touch or overlap (closed boxes) into unions.
    // The result is that of this sequential procedure:
    //   i = 0; while i < size:
    //     if shape i is a path, or i == 0, or no earlier non-path shape has a
    //     box touching shape i's box: i += 1; continue.
    //     h = the first such earlier shape. Swap-remove shape i, then shape h
    //     (the last shape moves into the freed slot). Both start a cluster
    //     whose box is the union of their boxes.
    //     Repeat passes until a pass adds nothing: a pass scans j = 0, 1, ...
    //     over the remaining shapes; a non-path shape whose box touches the
    //     cluster box is swap-removed and added (the cluster box grows at
    //     once), and the scan looks at slot j again (it now holds the shape
    //     that was last); otherwise j += 1. h = the smallest slot removed.
    //     The cluster's polygons (Shape::to_polygon, in the order they were
    //     removed) are unioned (non-zero fill); the result polygons are set
    //     aside, not compared with the remaining shapes. i = h.
    //   The set-aside polygons are appended, in order; the box is recomputed.
    // A cluster polygon of fewer than 3 vertices cannot take part in a union:
    // it is left out of it and kept unchanged, set aside right after the
    // union's polygons (it has no area, so the region is the same, and no
    // shape a caller added is lost).
    // Hole contours of the result are marked as holes. A cluster holding a
    // hole contour (from an earlier union) is united with the hole counted
    // negatively, so holes stay holes.
    void compact();
    // Requests compact() without running it: it runs when the boundary is
    // next read or changed, so the result any caller sees is the same.
    void compact_later() { pending_ = true; }
    bool has_pending_compaction() const { return pending_; }

    // Proximity of the two regions, combined over the pairs of pieces
    // (Shape::distance, geo/shape_proximity.cpp): Intersecting when any pair
    // overlaps, Touching when any touches, otherwise the least distance and
    // the least travel in each axis direction. Only the pieces near each
    // other are measured. An empty side gives the neutral Separated value.
    Proximity distance(const Boundary& other) const;
    // The same against one shape (oriented from the region to the shape).
    Proximity distance(const Shape& other) const;
    // Whether the shape overlaps the region (Shape::intersects against the
    // pieces whose boxes touch the shape's box).
    bool intersects(const Shape& other) const;
    // Every hole-free piece (the shapes themselves when there is no hole).
    std::vector<Shape> pieces() const;
    // The hole-free pieces whose boxes touch `box` (through the query index).
    std::vector<Shape> pieces_near(const AABB& box) const;

private:
    friend class RegionIndex;
    void recompute_box();
    void compact_indexed();
    const RegionIndex& region_index() const;
    void drop_region_index();
    // Runs a requested compaction. Logically const: the region is the same
    // before and after, so the state below is mutable.
    void settle() const {
        if (pending_) const_cast<Boundary*>(this)->run_pending();
    }
    void run_pending();

    // Mutable so that settle() may run from a const reader even on a const
    // Boundary (only the representation changes, never the region).
    mutable std::vector<Shape> shapes_;
    // Empty when there is no hole; otherwise one flag per shape.
    mutable std::vector<char> holes_;
    mutable AABB aabb_;
    // Shapes [0, clean_) are pairwise non-touching (paths aside) and are all
    // in the compaction index when it exists; see boundary.cpp.
    mutable size_t clean_ = 0;
    mutable std::unique_ptr<BoundaryIndex> index_;
    // The query index over the region's pieces (boundary_pieces.cpp).
    mutable std::unique_ptr<RegionIndex> region_;
    mutable bool pending_ = false;
};

}  // namespace qel::geo
