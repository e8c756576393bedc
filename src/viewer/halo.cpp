/*
 * Derives the geometry of DRC rule halos for drawing: the box a cell's drawing can reach once
 * halos are added, one overlay entry per layer and rule (rounded growth for spacing, grown inner
 * or shrunk outer layer for enclosure), and the same dashed groups for a single selected shape.
 * Each reads the technology's rule entries and skips disabled ones; an inter-layer scope's layer()
 * is treated as the outer layer and other() as the inner. Colours come from the view styles, with
 * a grey fallback for overlays and the highlight colour for the selected shape.
 */
#include "viewer/halo.hpp"

#include <algorithm>
#include <unordered_map>

namespace qel::viewer {

namespace {

using rules::RuleKind;
using library::Cell;
using library::Layer;

// Opaque light grey for layers without a style.
constexpr uint32_t kNoStyleColor = tech::LayerStyle::pack_color(220, 220, 220, 255);
constexpr Color kHighlight = Color::rgb(255, 230, 80);

std::vector<geo::Polygon> to_polygons(const geo::Boundary& b) {
    std::vector<geo::Polygon> out;
    out.reserve(b.shapes().size());
    for (const geo::Shape& s : b.shapes()) out.push_back(s.to_polygon());
    return out;
}

// A negative offset shrinks each shape; one shape may split into several pieces or vanish, so the
// result can hold more or fewer polygons than the input.
std::vector<geo::Polygon> shrunk(std::span<const geo::Shape> shapes, int32_t inset) {
    std::vector<geo::Polygon> out;
    for (const geo::Shape& s : shapes)
        for (const geo::Shape& piece : s.offset(-inset)) out.push_back(piece.to_polygon());
    return out;
}

// The label of a spacing halo around `layer`: the other layer of an
// inter-layer rule whose primary layer it is, otherwise the rule's first layer.
std::string spacing_label(const rules::DRCRule& rule, LayerId layer, const tech::Technology& tech) {
    // For an inter-layer rule read from its primary layer, the label names the other layer;
    // otherwise the rule's first layer.
    if (rule.scope.is_inter_layer() && rule.scope.layer() == layer) return tech.layer_label(*rule.scope.other());
    return tech.layer_label(rule.scope.layer());
}


// Adding the halo in int64 cannot overflow an int32 coordinate; clamp_i32 saturates back, so
// INT32_MAX - 5 grown by 10 gives INT32_MAX.
int64_t grow(int32_t v, int64_t h) { return static_cast<int64_t>(v) + h; }
int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

geo::AABB drc_bounded_aabb(const Cell& cell, std::span<const tech::RuleEntry> rules) {
    geo::AABB box = cell.cell_boundary().aabb();
    for (const auto& [id, layer] : cell.layers()) box = geo::AABB::unite(box, layer.boundary().aabb());
    // A cell with nothing drawn gets no halo either.
    if (box == geo::AABB::empty()) return box;

    // Largest halo per layer: spacing raises both layers of an inter-layer rule, enclosure only
    // the inner one. Spacing 50 on A plus enclosure 80 of B by A gives A 50, B 80.
    std::unordered_map<LayerId, uint32_t> halo;
    const auto raise = [&](LayerId id, uint32_t v) {
        // operator[] inserts 0 first, so the first rule's value always wins.
        uint32_t& h = halo[id];
        h = std::max(h, v);
    };
    for (const tech::RuleEntry& entry : rules) {
        if (!entry.enabled) continue;
        const rules::DRCRule& r = entry.rule;
        const uint32_t value = r.kind.threshold();
        if (r.kind.tag() == RuleKind::Tag::MinSpacing) {
            raise(r.scope.layer(), value);
            if (r.scope.is_inter_layer()) raise(*r.scope.other(), value);
        } else if (r.kind.tag() == RuleKind::Tag::MinEnclosure && r.scope.is_inter_layer()) {
            raise(*r.scope.other(), value);
        }
    }
    for (const auto& [id, layer] : cell.layers()) {
        auto it = halo.find(id);
        // Layers without a positive halo were already united at their plain box.
        if (it == halo.end() || it->second == 0) continue;
        const geo::AABB lb = layer.boundary().aabb();
        if (lb == geo::AABB::empty()) continue;
        // A box that is empty but not the canonical empty box is united unchanged, not grown.
        if (lb.is_empty()) {
            box = geo::AABB::unite(box, lb);
            continue;
        }
        const int64_t h = it->second;
        // Grown by h on every side: x 0..100 with h 50 becomes -50..150.
        box = geo::AABB::unite(box, {{clamp_i32(grow(lb.min.x, -h)), clamp_i32(grow(lb.min.y, -h))},
                                     {clamp_i32(grow(lb.max.x, h)), clamp_i32(grow(lb.max.y, h))}});
    }
    return box;
}

// The outer layer's shapes shrunk by inset.
std::vector<geo::Polygon> collect_overlay_entries(const Layer& outer, int32_t inset) {
    return shrunk(outer.shapes(), inset);
}

std::vector<OverlayEntry> build_overlay_entries(const Cell& cell, const tech::Technology& tech,
                                                const ViewConfig& styles) {
    // Packed style colour, or the grey fallback.
    const auto color_of = [&](LayerId id) {
        const LayerStyle* s = styles.find(id);
        return s ? s->color : kNoStyleColor;
    };
    std::vector<OverlayEntry> entries;
    for (const auto& [id, layer] : cell.layers()) {
        // Layers with an empty boundary get no overlay entries.
        if (layer.boundary().empty()) continue;
        for (const tech::RuleEntry& entry : tech.rules()) {
            if (!entry.enabled) continue;
            const rules::DRCRule& r = entry.rule;
            const int32_t value = rule_amount(r.kind.threshold());
            // Spacing: the layer's own boundary grown with round corners by the threshold,
            // coloured as this layer, flag false; enclosure entries below carry true.
            if (r.kind.tag() == RuleKind::Tag::MinSpacing && r.scope.involves(id)) {
                auto polygons = to_polygons(layer.boundary().expand_round(value, kHaloArcStep));
                if (!polygons.empty())
                    entries.push_back({std::move(polygons), spacing_label(r, id, tech), id, color_of(id), false});
                continue;
            }
            if (r.kind.tag() != RuleKind::Tag::MinEnclosure || !r.scope.is_inter_layer()) continue;
            const LayerId outer = r.scope.layer();
            const LayerId inner = *r.scope.other();
            // This layer is the outer one: the inner layer's boundary is grown, coloured and
            // labelled as the inner layer but filed under this layer's id.
            if (outer == id) {
                const Layer* in = cell.layer(inner);
                if (in && !in->shapes().empty()) {
                    auto polygons = to_polygons(in->boundary().expand(value));
                    if (!polygons.empty())
                        entries.push_back({std::move(polygons), tech.layer_label(inner), id, color_of(inner), true});
                }
            }
            // Not an else: a rule whose two layers are the same produces both entries.
            if (inner == id) {
                if (const Layer* out = cell.layer(outer)) {
                    auto polygons = collect_overlay_entries(*out, value);
                    if (!polygons.empty())
                        entries.push_back({std::move(polygons), tech.layer_label(outer), id, color_of(outer), true});
                }
            }
        }
    }
    return entries;
}

std::vector<DashedGroup> selected_shape_context(LayerId layer, const geo::Shape& shape,
                                                const tech::Technology& tech, const ViewConfig& styles) {
    // A boundary of one shape, so the same grow and shrink operations apply to the selection.
    geo::Boundary b;
    b.push(shape);
    // Unlike color_of above, a layer without a style falls back to the highlight colour, not grey.
    const auto color_or_highlight = [&](LayerId id) {
        const LayerStyle* s = styles.find(id);
        return s ? Color::from_packed(s->color) : kHighlight;
    };
    std::vector<DashedGroup> groups;
    for (const tech::RuleEntry& entry : tech.rules()) {
        if (!entry.enabled) continue;
        const rules::DRCRule& r = entry.rule;
        const int32_t value = rule_amount(r.kind.threshold());
        // Spacing groups are always drawn in the highlight colour, whatever the layer style.
        if (r.kind.tag() == RuleKind::Tag::MinSpacing && r.scope.involves(layer)) {
            groups.push_back({to_polygons(b.expand_round(value, kHaloArcStep)), kHighlight, false,
                              spacing_label(r, layer, tech)});
            continue;
        }
        if (r.kind.tag() != RuleKind::Tag::MinEnclosure || !r.scope.is_inter_layer()) continue;
        const LayerId outer = r.scope.layer();
        const LayerId inner = *r.scope.other();
        // Both tests can hold, giving a grown and a shrunk group for one rule.
        if (inner == layer)
            groups.push_back({to_polygons(b.expand(value)), color_or_highlight(outer), true, tech.layer_label(outer)});
        if (outer == layer)
            groups.push_back({shrunk(b.shapes(), value), color_or_highlight(inner), true, tech.layer_label(inner)});
    }
    return groups;
}

}  // namespace qel::viewer
