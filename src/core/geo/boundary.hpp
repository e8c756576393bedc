#pragma once
// A keep-out (or must-cover) region held as a list of shapes with a running
// bounding box. The region is the union of the shapes.
//
// Compaction merges shapes whose boxes touch or overlap into the union of
// their cluster. Its result and the order of the shapes are fixed by a
// simple sequential procedure (described at compact() below); we reach that
// same result through a spatial index (util/spatial_index.hpp), so that
// compacting n disjoint shapes costs about n log n box queries, and pushing
// one shape into an already compacted boundary and compacting again costs
// about log n. The index, and the record of which leading shapes are known
// not to touch each other, live beside the shapes and are kept in step by
// push/compact; they never change what a caller can observe.
#include <cstdint>
#include <memory>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/shape.hpp"

namespace qel::geo {

class Proximity;
class BoundaryIndex;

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
    // Bytes held by the shapes and the compaction index (for benchmarks).
    size_t memory_bytes() const;

    // Appends one shape and grows the box; no compaction.
    void push(Shape shape);
    // Appends copies of other's shapes, grows the box by other's box, then
    // compacts.
    void merge(const Boundary& other);
    // Every shape grown by amount DBU with mitred corners (negative shrinks;
    // collapsed shapes vanish; paths unchanged), box recomputed, compacted.
    // amount 0 returns a plain copy.
    Boundary expand(int32_t amount) const;
    // The same with round corners whose arcs are split into chords of
    // angular step `step` radians; rectangles become polygons.
    Boundary expand_round(int32_t amount, double step) const;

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
    void compact();
    // Requests compact() without running it: it runs when the boundary is
    // next read or changed, so the result any caller sees is the same, and
    // a boundary that is never read (a layout read from a file and written
    // out again) never pays for it.
    void compact_later() { pending_ = true; }
    bool has_pending_compaction() const { return pending_; }

    // Proximity of the two regions: every shape of this against every shape
    // of other (geo/shape_proximity.cpp); an empty side gives the neutral
    // Separated value.
    Proximity distance(const Boundary& other) const;

private:
    void recompute_box();
    void compact_indexed();
    // Runs a requested compaction. Logically const: the region is the same
    // before and after, so the state below is mutable.
    void settle() const {
        if (pending_) const_cast<Boundary*>(this)->run_pending();
    }
    void run_pending();

    // Mutable so that settle() may run from a const reader even on a const
    // Boundary (only the representation changes, never the region).
    mutable std::vector<Shape> shapes_;
    mutable AABB aabb_;
    // Shapes [0, clean_) are pairwise non-touching (paths aside) and are all
    // in the index when it exists; see boundary.cpp.
    mutable size_t clean_ = 0;
    mutable std::unique_ptr<BoundaryIndex> index_;
    mutable bool pending_ = false;
};

}  // namespace qel::geo
