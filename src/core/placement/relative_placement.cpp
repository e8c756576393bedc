#include "placement/relative_placement.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "geo/indexed_shapes.hpp"
#include "placement/legality.hpp"

namespace qel::placement {
namespace {

using geo::wrap_add;
using geo::wrap_sub;

int32_t sat(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The low edge along the other axis: anchor interval [lo, hi], child size s.
int32_t aligned(Align a, int32_t lo, int32_t hi, int32_t s) {
    switch (a) {
        case Align::Center: return wrap_add(lo, wrap_sub(hi, wrap_add(s, lo)) / 2);
        case Align::Start: return lo;
        case Align::End: return wrap_sub(hi, s);
    }
    return lo;
}

geo::Translate moved(geo::Translate t, Side side, int32_t d) {
    if (along_x(side))
        t.x = wrap_add(t.x, d);
    else
        t.y = wrap_add(t.y, d);
    return t;
}

// Boundary::distance(footprint, region) for a footprint given as its shapes,
// through the region's index: the fold over the footprint's shapes of each
// one's proximity to the region.
geo::Proximity footprint_distance(const std::vector<geo::Shape>& footprint, const geo::IndexedShapes& region) {
    geo::ProximityAccumulator acc;
    for (const geo::Shape& a : footprint) {
        const geo::Proximity d = region.distance_from(a);
        if (d.is_intersecting()) return d;
        acc.add(d);
    }
    return acc.result();
}

}  // namespace

geo::Translate Placement::place_aabb(const geo::AABB& c) const {
    const geo::AABB& a = anchor.aabb;
    const int32_t w = wrap_sub(c.max.x, c.min.x);
    const int32_t h = wrap_sub(c.max.y, c.min.y);
    int32_t x = 0, y = 0;
    switch (side) {
        case Side::Left: x = sat(int64_t{sat(int64_t{a.min.x} - gap)} - w); break;
        case Side::Right: x = sat(int64_t{a.max.x} + gap); break;
        case Side::Top: y = sat(int64_t{a.max.y} + gap); break;
        case Side::Bottom: y = sat(int64_t{sat(int64_t{a.min.y} - gap)} - h); break;
    }
    if (along_x(side))
        y = aligned(align, a.min.y, a.max.y, h);
    else
        x = aligned(align, a.min.x, a.max.x, w);
    return geo::Translate{wrap_sub(x, c.min.x), wrap_sub(y, c.min.y), geo::Orientation::R0};
}

std::optional<geo::Shape> place_shape(library::Cell& cell, ids::LayerId layer, const geo::Shape& shape,
                                      const Placement& p) {
    geo::Translate t = p.place_aabb(shape.aabb());
    if (p.gap_kind == GapKind::FromDrc)
        t = moved(t, p.side, slide_delta(max_legal_translation(shape, t, cell, layer), p.side, p.gap).value_or(0));
    if (!is_legal_placement(shape, t, cell, layer)) return std::nullopt;
    geo::Shape placed = shape.transform(t);
    cell.add_shape_unchecked(layer, placed);
    return placed;
}

std::optional<library::Instance> place_instance(library::Cell& parent, const library::Library& library,
                                                ids::CellId child_id, std::string name, const Placement& p) {
    const library::Cell* child = library.get_cell(child_id);
    if (!child || child->cell_boundary().aabb().is_empty()) return std::nullopt;
    geo::Translate t = p.place_aabb(child->cell_boundary().aabb());

    if (p.gap_kind == GapKind::FromDrc && p.anchor.keep_outs) {
        // Each anchor keep-out grown by the spacing each child layer needs
        // from it, indexed once per (child layer, anchor layer) pair.
        std::optional<int32_t> best;
        for (const auto& [layer_id, layer] : child->layers()) {
            if (layer.shapes().empty()) continue;
            std::vector<geo::Shape> footprint;
            footprint.reserve(layer.shapes().size());
            for (const geo::Shape& s : layer.shapes()) footprint.push_back(s.transform(t));
            for (const auto& [keep_layer, keep_out] : *p.anchor.keep_outs) {
                uint32_t spacing = 0;
                if (library.technology)
                    spacing = max_layer_spacing(*library.technology, layer_id, keep_layer).value_or(0);
                geo::IndexedShapes grown;
                grown.push_all(keep_out.expand(sat(spacing)));
                const std::optional<int32_t> d = slide_delta(footprint_distance(footprint, grown), p.side, p.gap);
                if (d && (!best || std::abs(int64_t{*d}) < std::abs(int64_t{*best}))) best = d;
            }
        }
        t = moved(t, p.side, best.value_or(0));
    }

    if (!is_legal_instance_placement(*child, t, parent)) return std::nullopt;
    library::Instance inst{std::move(name), child_id, t};
    parent.add_instance(inst, library);
    return inst;
}

}  // namespace qel::placement
