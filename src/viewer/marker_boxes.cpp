/*
 * Turns a DRC result into one box per violation and walks those boxes each frame. build makes a
 * box from each violation's point, edge or region and drops any box that comes out empty. It then
 * reorders the kept boxes by their CurveOrder position within the union of all of them. visit
 * hands the list to visit_entries, which culls against the visible box and splits each entry
 * between the caller's full-draw list and the raster. errors_ is indexed by violation, not by
 * entry, so the sort leaves is_error intact.
 */
#include "viewer/marker_boxes.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "viewer/fma_clones.hpp"
#include "viewer/size_order.hpp"

namespace qel::viewer {

namespace {

// Points and the selected violation go to full whatever their size. Other entries go to full when
// their screen box reaches kTinyShapePx in either direction; otherwise they are painted into the
// raster, or dropped when no raster is given.
QEL_FMA_CLONES void visit_entries(std::span<const MarkerBoxes::Entry> entries, const Viewport& view,
                                  const geo::AABB& visible, std::optional<size_t> selected, IndexedRaster* raster,
                                  std::vector<uint32_t>& full) {
    for (const MarkerBoxes::Entry& e : entries) {
        if (!e.box.overlaps(visible)) continue;
        if (e.kind == MarkerBoxes::Kind::Point || selected == e.index) {
            full.push_back(e.index);
            continue;
        }
        // The corners are taken as (min.x, max.y) and (max.x, min.y); the std::abs below measures
        // the size correctly whichever way the view maps y.
        const Pos2 a = view.world_to_screen(e.box.min.x, e.box.max.y);
        const Pos2 b = view.world_to_screen(e.box.max.x, e.box.min.y);
        // Either direction alone is enough, so an edge many pixels long but zero pixels tall is
        // still drawn in full.
        if (std::abs(b.x - a.x) >= kTinyShapePx || std::abs(b.y - a.y) >= kTinyShapePx) {
            full.push_back(e.index);
            continue;
        }
        if (raster)
            raster->paint(IndexedRaster::pixel_floor(a.x), IndexedRaster::pixel_floor(a.y),
                          IndexedRaster::pixel_floor(b.x), IndexedRaster::pixel_floor(b.y), e.index);
    }
}

}  // namespace

// entries_ is rebuilt from scratch, but errors_ gets a flag for every violation, including those
// left out, so is_error answers for any index below the count.
void MarkerBoxes::build(std::span<const rules::Violation> violations) {
    entries_.clear();
    errors_.assign(violations.size(), 0);
    geo::AABB bounds = geo::AABB::empty();
    // Indices past UINT32_MAX would not fit Entry::index, so those violations get neither a box
    // nor an error flag (their errors_ slot stays 0).
    for (size_t i = 0; i < violations.size() && i < UINT32_MAX; ++i) {
        const auto& g = violations[i].location.geometry;
        errors_[i] = violations[i].is_error() ? 1 : 0;
        // Starts as an empty Point box, so geometry matching none of the three branches stays
        // empty and is skipped below.
        Entry e{geo::AABB::empty(), static_cast<uint32_t>(i), Kind::Point, violations[i].is_error()};
        if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) {
            e.box = {{p->x, p->y}, {p->x, p->y}};
        } else if (const auto* edge = std::get_if<rules::ViolationEdge>(&g)) {
            e.kind = Kind::Edge;
            // Normalised so min <= max whatever the end point order: the ends (5, 9) and (2, 1)
            // give the box (2, 1) to (5, 9).
            e.box = {{std::min(edge->x0, edge->x1), std::min(edge->y0, edge->y1)},
                     {std::max(edge->x0, edge->x1), std::max(edge->y0, edge->y1)}};
        } else if (const auto* region = std::get_if<rules::ViolationRegion>(&g)) {
            if (region->polygon.vertices().size() < 3) continue;
            e.kind = Kind::Region;
            e.box = region->polygon.aabb();
        }
        if (e.box.is_empty()) continue;  // a region whose vertices are all out of range
        // bounds covers every kept box and gives CurveOrder the frame it positions boxes in.
        bounds = geo::AABB::unite(bounds, e.box);
        entries_.push_back(e);
    }
    const CurveOrder curve(bounds);
    std::vector<std::pair<uint32_t, uint32_t>> keyed;  // curve position, entry
    keyed.reserve(entries_.size());
    // The entry's position is the second key, so boxes at the same curve position keep their build
    // order and the result is deterministic.
    for (size_t k = 0; k < entries_.size(); ++k) keyed.emplace_back(curve.of(entries_[k].box), static_cast<uint32_t>(k));
    std::sort(keyed.begin(), keyed.end());
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (const auto& [position, k] : keyed) sorted.push_back(entries_[k]);
    // Each entry's index still points back at its violation after the reorder.
    entries_ = std::move(sorted);
}

void MarkerBoxes::visit(const Viewport& view, const geo::AABB& visible, std::optional<size_t> selected,
                        IndexedRaster* raster, std::vector<uint32_t>& full) const {
    visit_entries(entries_, view, visible, selected, raster, full);
}

}  // namespace qel::viewer
