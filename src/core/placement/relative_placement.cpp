/*
 * Computes where a relative placement puts its object, then commits it. place_aabb gives the
 * box-based R0 translation. A DRC-kind gap then slides that translation towards the anchor by the
 * slide_delta of a proximity: the cell's forbidden regions for a shape, the anchor's grown
 * keep-outs for an instance. moved re-checks the slid position against the 32-bit coordinates.
 * Every error is returned before any legality test, and only a position the legality queries
 * accept is added to the cell.
 */
#include "placement/relative_placement.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "geo/indexed_shapes.hpp"
#include "placement/legality.hpp"
#include "placement/wide_box.hpp"

namespace qel::placement {
namespace {

// The low edge along the other axis: anchor interval [lo, hi], child size s.
int64_t aligned(Align a, int64_t lo, int64_t hi, int64_t s) {
    switch (a) {
        // This equals lo + (hi - lo - s) / 2, truncated towards zero. For anchor 0..10 and a child
        // 3 wide it gives 3. A child wider than the anchor gets a low edge below lo: for anchor
        // 0..2 and a child 5 wide, (2 - 5) / 2 truncates to -1.
        case Align::Center: return lo + (hi - (s + lo)) / 2;
        case Align::Start: return lo;
        case Align::End: return hi - s;
    }
    return lo;
}

// `t` moved by d along the side's axis, the box `child` placed by it kept
// inside the coordinates.
std::expected<geo::Translate, PlacementError> moved(geo::Translate t, Side side, int32_t d, const geo::AABB& child) {
    // The offset is computed in 64 bits, so a slide near the edge of the plane is reported as an
    // error instead of wrapping; d moves only the side's axis.
    const int64_t x = int64_t{t.x} + (along_x(side) ? d : 0), y = int64_t{t.y} + (along_x(side) ? 0 : d);
    const geo::Translate wide_free{0, 0, t.orientation};
    // The box is oriented about the origin and then shifted by the new offset, which gives the
    // same box as placing it with the moved translation.
    WideBox box = WideBox::placed(child, wide_free);
    box = {box.min_x + x, box.min_y + y, box.max_x + x, box.max_y + y};
    if (auto e = outside_coordinates(box, "the placed box")) return std::unexpected(*e);
    if (auto e = outside_coordinates(x, y, "the placement's offset")) return std::unexpected(*e);
    return geo::Translate{static_cast<int32_t>(x), static_cast<int32_t>(y), t.orientation};
}

// Boundary::distance(footprint, region) for a footprint given as its shapes,
// through the region's index: the fold over the footprint's shapes of each
// one's proximity to the region.
geo::Proximity footprint_distance(const std::vector<geo::Shape>& footprint, const geo::IndexedShapes& region) {
    geo::ProximityAccumulator acc;
    for (const geo::Shape& a : footprint) {
        const geo::Proximity d = region.distance_from(a);
        // One overlapping shape decides the fold, so the remaining shapes are not queried.
        if (d.is_intersecting()) return d;
        acc.add(d);
    }
    return acc.result();
}

// Spacings above INT32_MAX are clamped rather than turned into a negative growth.
int32_t saturated(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

}  // namespace

std::expected<geo::Translate, PlacementError> Placement::place_aabb(const geo::AABB& c) const {
    const geo::AABB& a = anchor.aabb;
    const bool x_side = along_x(side);
    // A negative gap pulls the object into the anchor; beyond the anchor's
    // extent it would come out on the far side, which no side names.
    if (!a.is_empty()) {
        const int64_t across = x_side ? int64_t{a.max.x} - a.min.x : int64_t{a.max.y} - a.min.y;
        if (int64_t{gap} < -across)
            return std::unexpected(PlacementError{
                PlacementError::Kind::BadArgument,
                fmt::format("argument 'gap': {} DBU would carry the new object past the far side of the anchor, "
                            "which is {} DBU across",
                            gap, across)});
    }
    const int64_t w = int64_t{c.max.x} - c.min.x, h = int64_t{c.max.y} - c.min.y;
    int64_t x = 0, y = 0;
    switch (side) {
        // Left and Bottom subtract the child's extent, so its high edge ends gap short of the
        // anchor. For anchor x 0..100, a child 20 wide and gap 5, Left gives x = -25 and Right
        // gives x = 105.
        case Side::Left: x = int64_t{a.min.x} - gap - w; break;
        case Side::Right: x = int64_t{a.max.x} + gap; break;
        case Side::Top: y = int64_t{a.max.y} + gap; break;
        case Side::Bottom: y = int64_t{a.min.y} - gap - h; break;
    }
    if (x_side)
        y = aligned(align, a.min.y, a.max.y, h);
    else
        x = aligned(align, a.min.x, a.max.x, w);
    if (auto e = outside_coordinates(WideBox{x, y, x + w, y + h}, "the placed box")) return std::unexpected(*e);
    // The offset moves the child's own low corner onto (x, y), so a child box that does not start
    // at the origin is still placed by its edges.
    const int64_t tx = x - c.min.x, ty = y - c.min.y;
    if (auto e = outside_coordinates(tx, ty, "the placement's offset")) return std::unexpected(*e);
    return geo::Translate{static_cast<int32_t>(tx), static_cast<int32_t>(ty), geo::Orientation::R0};
}

Placed<geo::Shape> place_shape(library::Cell& cell, ids::LayerId layer, const geo::Shape& shape, const Placement& p) {
    auto t = p.place_aabb(shape.aabb());
    // The slide starts from the box placement. A travel with no finite delta leaves the object
    // where place_aabb put it, and an error from moved replaces t and is returned below.
    if (t && p.gap_kind == GapKind::FromDrc)
        t = moved(*t, p.side, slide_delta(max_legal_translation(shape, *t, cell, layer), p.side, p.gap).value_or(0),
                  shape.aabb());
    if (!t) return std::unexpected(t.error());
    if (!is_legal_placement(shape, *t, cell, layer)) return std::nullopt;
    geo::Shape placed = shape.transform(*t);
    cell.add_shape_unchecked(layer, placed);
    return placed;
}

Placed<library::Instance> place_instance(library::Cell& parent, const library::Library& library,
                                         ids::CellId child_id, std::string name, const Placement& p) {
    const library::Cell* child = library.get_cell(child_id);
    // A missing child or an empty boundary gives no box to place, and this is reported as a
    // refusal, not an error.
    if (!child || child->cell_boundary().aabb().is_empty()) return std::nullopt;
    const geo::AABB child_box = child->cell_boundary().aabb();
    auto t = p.place_aabb(child_box);
    if (!t) return std::unexpected(t.error());

    // Without keep-outs, a DRC-kind gap keeps the box placement as it is.
    if (p.gap_kind == GapKind::FromDrc && p.anchor.keep_outs) {
        // Each anchor keep-out grown by the spacing each child layer needs
        // from it, indexed once per (child layer, anchor layer) pair.
        std::optional<int32_t> best;
        for (const auto& [layer_id, layer] : child->layers()) {
            if (layer.shapes().empty()) continue;
            std::vector<geo::Shape> footprint;
            footprint.reserve(layer.shapes().size());
            for (const geo::Shape& s : layer.shapes()) footprint.push_back(s.transform(*t));
            for (const auto& [keep_layer, keep_out] : *p.anchor.keep_outs) {
                // Without a technology, or with no rule between the two layers, spacing stays 0
                // and the raw keep-out is the obstacle.
                uint32_t spacing = 0;
                if (library.technology)
                    spacing = max_layer_spacing(*library.technology, layer_id, keep_layer).value_or(0);
                geo::IndexedShapes grown;
                grown.push_all(keep_out.expand(saturated(spacing)));
                const std::optional<int32_t> d = slide_delta(footprint_distance(footprint, grown), p.side, p.gap);
                // The slide smallest in magnitude is the one that stops at the first contact of
                // any layer pair. A pair that gives no delta cannot win.
                if (d && (!best || std::abs(int64_t{*d}) < std::abs(int64_t{*best}))) best = d;
            }
        }
        // When no pair gave a delta, the translation is re-checked but not moved.
        t = moved(*t, p.side, best.value_or(0), child_box);
        if (!t) return std::unexpected(t.error());
    }

    if (!is_legal_instance_placement(*child, *t, parent)) return std::nullopt;
    library::Instance inst{std::move(name), child_id, *t};
    parent.add_instance(inst, library);
    return inst;
}

}  // namespace qel::placement
