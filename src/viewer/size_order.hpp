#pragma once
// How big a shape is on screen decides how the canvas paints it: below half
// a pixel in both directions it is skipped, below kTinyShapePx in both it
// is painted as its pixel box into the canvas's image (an IndexedRaster),
// otherwise as its own primitive.
//
// SizeOrder keeps the draw list's paintable entries in buckets of similar
// size (a quarter octave of the larger box side each, largest first), each
// bucket in a space-filling-curve order. For a zoom, whole buckets fall in
// one class, and only the two buckets that straddle a class boundary are
// looked at entry by entry: a zoomed-out frame never visits the buckets it
// skips (most of a big layout), and its pixel boxes land on the raster in
// nearby places one after the other.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "viewer/draw_index.hpp"
#include "viewer/indexed_raster.hpp"
#include "viewer/viewport.hpp"

namespace qel::viewer {

inline constexpr double kSkipShapePx = 0.5;
inline constexpr double kTinyShapePx = 3.0;

enum class ShapeScale : uint8_t { Skipped, Tiny, Large };

// `side`: the larger side of the shape's box in DBU; zoom in pixels per DBU.
// Both sides below half a pixel is the larger one below it, and
// multiplying by a positive zoom keeps the order of the sides, so this is
// the per-side rule.
inline ShapeScale shape_scale(double side, double zoom) {
    if (side < kSkipShapePx / zoom) return ShapeScale::Skipped;
    return side * zoom < kTinyShapePx ? ShapeScale::Tiny : ShapeScale::Large;
}

inline double larger_side(const geo::AABB& box) {
    const double w = static_cast<double>(box.max.x) - box.min.x;
    const double h = static_cast<double>(box.max.y) - box.min.y;
    return w > h ? w : h;
}

// What a shape paints into the raster: its draw-list index, with its layer
// slot in the low byte when both fit (under 2^24 entries, at most 256
// layers), so that resolving the picture needs no look-up of the slot by
// index. Either way larger values belong to later entries.
struct RasterValues {
    bool with_slot = false;
    static RasterValues for_index(const DrawIndex& index) {
        return {index.boxes().size() < (1u << 24) && index.layers().size() <= 256};
    }
    uint32_t of(uint32_t index, uint32_t slot) const { return with_slot ? index << 8 | (slot & 0xFFu) : index; }
    uint32_t slot(uint32_t value, const DrawIndex& index) const {
        return with_slot ? value & 0xFFu : index.slot_of(value);
    }
};

// The screen pixels of a box: from the pixel holding its top-left corner to
// the one holding its bottom-right corner.
inline void paint_pixel_box(const Viewport& view, const geo::AABB& box, uint32_t value, IndexedRaster& raster) {
    const Pos2 a = view.world_to_screen(box.min.x, box.max.y);
    const Pos2 b = view.world_to_screen(box.max.x, box.min.y);
    raster.paint(IndexedRaster::pixel_floor(a.x), IndexedRaster::pixel_floor(a.y), IndexedRaster::pixel_floor(b.x),
                 IndexedRaster::pixel_floor(b.y), value);
}

// Positions along a Morton curve over a bounding box (65536 steps a side):
// boxes sorted by the position of their centre are painted near each other
// one after the other.
class CurveOrder {
public:
    explicit CurveOrder(const geo::AABB& bounds);
    uint32_t of(const geo::AABB& box) const;

private:
    double x0_ = 0.0, y0_ = 0.0, sx_ = 0.0, sy_ = 0.0;
};

// What one frame takes from the draw list: `shown[slot]` says whether the
// layer of a DrawIndex slot is painted; Tiny entries whose box meets
// `visible` are painted into `raster` (when given) with their `values`,
// and the draw-list indices of such Large entries are appended to `large`
// (in no particular order).
//
// A zoomed-out frame of a big layout paints hundreds of thousands of pixel
// boxes; with `helper` (a raster of the raster's size, reset) and at least
// `split_at` of them, a second thread paints half of them into the helper
// while this one paints the rest (resolve the two together, see
// IndexedRaster::resolve). When no thread can be started, this one paints
// them all.
struct ShapeVisit {
    const Viewport& view;
    const geo::AABB& visible;
    std::span<const uint8_t> shown;
    IndexedRaster* raster;
    RasterValues values;
    std::vector<uint32_t>& large;
    IndexedRaster* helper = nullptr;
    size_t split_at = 100000;
};

class SizeOrder {
public:
    using Entry = DrawIndex::Entry;

    // The entries of the index that paint something and have a box.
    void build(const DrawIndex& index);
    std::span<const Entry> entries() const { return entries_; }
    // Every entry, for the view's zoom; without a raster only the buckets
    // that may hold Large entries are looked at.
    void visit(const ShapeVisit& visit) const;

private:
    struct Bucket {
        size_t begin = 0, end = 0;
        double min_side = 0.0, max_side = 0.0;
    };
    std::vector<Entry> entries_;
    std::vector<Bucket> buckets_;  // largest sides first
};

// The same for the entries near the view that the index hands over.
void visit_near(std::span<const std::span<const DrawIndex::Entry>> runs, const ShapeVisit& visit);

}  // namespace qel::viewer
