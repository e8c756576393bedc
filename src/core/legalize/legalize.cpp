/*
 * legalize_polygon prepares the target once and passes the block list through tiling, tip
 * filtering, optional pruning, and merge-and-clip. It returns nothing as soon as a stage leaves no
 * blocks. For width repair, both the unmerged blocks and the merged polygons are handed on
 * together. legalize_cell_layer runs this on every float polygon of one layer and copies the other
 * layers.
 */
#include "legalize/legalize.hpp"

#include "legalize/prepared_target.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/tip_filter.hpp"
#include "legalize/violation_loop.hpp"

namespace qel::legalize {
namespace {

using Result = std::optional<std::vector<geo::PolygonF64>>;

Result nothing_if_empty(std::vector<geo::PolygonF64> polys) {
    if (polys.empty()) return std::nullopt;
    return polys;
}

bool at_least_as_wide(const geo::PolygonF64& p, uint32_t w) {
    const geo::AABB& b = p.aabb();
    // Widths are computed as int64_t differences. Example: a box 0..10 by 0..4 with w = 5 fails
    // the y test.
    return static_cast<int64_t>(b.max.x) - b.min.x >= w && static_cast<int64_t>(b.max.y) - b.min.y >= w;
}

}  // namespace

Result legalize_polygon(const geo::PolygonF64& polygon, const LegalizeConfig& config) {
    if (polygon.vertices().size() < 3) return std::nullopt;
    // Zero sizes are refused up front, since a tiling cannot halve onto them.
    if (config.grid_size == 0 || config.step_size == 0) return std::nullopt;
    // Prepared once: the tiling, the pruning and the repair all ask it.
    const PreparedTarget target(polygon);
    if (config.outward) {
        Blocks blocks = quadtree_subdivide_outer(target, config.step_size, config.grid_size);
        if (blocks.empty()) return std::nullopt;
        // Outward results skip tip filtering, pruning and repair; the covering tiling is only
        // merged.
        return nothing_if_empty(merge_blocks(blocks));
    }
    Blocks blocks = quadtree_subdivide(target, config.step_size, config.grid_size);
    if (blocks.empty()) return std::nullopt;
    filter_tip_triangles(blocks, config.grid_size);
    if (blocks.empty()) return std::nullopt;
    if (config.min_width) {
        blocks = prune_blocks_for_target_violations(std::move(blocks), target, *config.min_width, config);
        if (blocks.empty()) return std::nullopt;
    }
    auto merged = merge_and_clip(blocks, target);
    if (merged.empty()) return std::nullopt;
    // Without a minimum width, the merged and clipped polygons are returned with no width filter.
    if (!config.min_width) return merged;
    const uint32_t w = *config.min_width;
    // `blocks` and `merged` are moved here and not read afterwards.
    auto repaired = repair_violations(std::move(blocks), std::move(merged), target, w, config);
    std::vector<geo::PolygonF64> kept;
    // The test reads only the bounding box, so a polygon with a narrow neck but a wide box is
    // kept.
    for (geo::PolygonF64& p : repaired)
        if (at_least_as_wide(p, w)) kept.push_back(std::move(p));
    return nothing_if_empty(std::move(kept));
}

library::Cell legalize_cell_layer(const library::Cell& cell, ids::LayerId layer,
                                  const tech::Technology& technology,
                                  const std::optional<LegalizeConfig>& config) {
    // The settings are fixed once per call, so every polygon of the layer is legalized the same
    // way.
    const LegalizeConfig cfg = config ? *config : LegalizeConfig::from_technology(technology, layer);
    library::Cell out(cell.name);
    for (const auto& [id, source] : cell.layers()) {
        if (id != layer) {
            for (const geo::Shape& s : source.shapes()) out.add_shape_unchecked(id, s);
            continue;
        }
        for (const geo::Shape& s : source.shapes()) {
            for (const geo::PolygonF64& p : s.to_polygon_f64s()) {
                const auto legal = legalize_polygon(p, cfg);
                // A polygon that legalizes to nothing adds no shape, so a shape can vanish from
                // the layer.
                if (!legal) continue;
                for (const geo::PolygonF64& q : *legal) out.add_shape_unchecked(id, geo::Polygon(q.to_vertex_list()));
            }
        }
    }
    return out;
}

}  // namespace qel::legalize
