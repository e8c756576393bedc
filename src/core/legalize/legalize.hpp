#pragma once
// The legalizer's drivers: one float polygon into grid-aligned polygons, and
// one layer of a cell into a new cell whose layer holds them.
//
// Inward (the default): quadtree tiling of the inside, tips removed, the
// target's own narrow parts pruned (with a minimum width), blocks merged and
// clipped to the target, then width repair rounds; result polygons whose box
// is narrower than the minimum width in either direction are dropped.
// Outward: the tiling that covers the target, merged.
#include <optional>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "legalize/config.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::legalize {

// Nothing when the polygon has fewer than 3 vertices or collapses (and for
// a configuration with a grid or step of 0, which no tiling can honour).
std::optional<std::vector<geo::PolygonF64>> legalize_polygon(const geo::PolygonF64& polygon,
                                                             const LegalizeConfig& config);

// A new cell with the input's name: every shape of `layer` replaced by its
// legalized polygons (vertices rounded half away from zero, saturated), the
// other layers' shapes copied unchanged, no instances. Without a config the
// technology's (from_technology) is used. The input is not changed.
library::Cell legalize_cell_layer(const library::Cell& cell, ids::LayerId layer,
                                  const tech::Technology& technology,
                                  const std::optional<LegalizeConfig>& config);

}  // namespace qel::legalize
