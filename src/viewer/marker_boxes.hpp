#pragma once
// The DRC result's violations in the compact form a frame culls and sizes
// them by: one box each (a point's own position, an edge's end points, a
// region's polygon box), in Morton order of the box so that the small
// markers a zoomed-out frame paints into its image land near each other
// one after the other. Built once per DRC result.
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "rules/violation.hpp"
#include "viewer/indexed_raster.hpp"
#include "viewer/viewport.hpp"

namespace qel::viewer {

class MarkerBoxes {
public:
    enum class Kind : uint8_t { Point, Edge, Region };
    struct Entry {
        geo::AABB box;
        uint32_t index;  // into the violations
        Kind kind;
        bool error;
    };

    // Regions of fewer than 3 vertices draw nothing and are left out.
    void build(std::span<const rules::Violation> violations);
    std::span<const Entry> entries() const { return entries_; }
    // Whether violation i (an index into the violations) is an error.
    bool is_error(uint32_t i) const { return i < errors_.size() && errors_[i]; }

    // One frame: every entry whose box meets `visible` either goes into
    // `raster` (when given) or, appended to `full`, is drawn in full by the
    // caller (in no particular order). Into the raster go the edges and
    // regions under kTinyShapePx on screen in both directions, except the
    // `selected` violation, as their pixel box; the caller grows the boxes
    // by one pixel on every side afterwards (IndexedRaster::grow_boxes:
    // what their 2-3 px stroke covers), so the raster needs a margin of one.
    void visit(const Viewport& view, const geo::AABB& visible, std::optional<size_t> selected, IndexedRaster* raster,
               std::vector<uint32_t>& full) const;

private:
    std::vector<Entry> entries_;
    std::vector<uint8_t> errors_;  // by violation index
};

}  // namespace qel::viewer
