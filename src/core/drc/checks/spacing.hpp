#pragma once
// Minimum spacing within one layer and between two layers.
//
// Shapes are measured as they are, not as their convex hulls: a concave
// polygon is measured through convex pieces, so a square sitting in the
// notch of an L, clear of both arms, is as far from the L as it really is.
// Within one layer, touching and overlapping shapes are merged first and
// never measured against each other, and a piece is never measured against
// its own holes. Between two layers that happen to be the same, a polygon
// is never measured against itself.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "geo/polygon_f64.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::drc::checks {

std::vector<rules::Violation> check_min_spacing(const library::Cell& cell, const tech::Technology& tech, uint16_t layer,
                                         uint16_t datatype, const rules::DRCRule& rule, uint32_t threshold);

std::vector<rules::Violation> check_min_spacing_cross(const library::Cell& cell, const tech::Technology& tech,
                                               uint16_t layer, uint16_t datatype, uint16_t other_layer,
                                               uint16_t other_datatype, const rules::DRCRule& rule, uint32_t threshold);

// The same over explicit polygon lists, in the order a layer gathers them.
// `same_list`: the two sides are one list (a cross rule whose two layers
// share their number); pairs of a polygon with itself are left out.
std::vector<rules::Violation> min_spacing_of_polygons(std::span<const geo::PolygonF64> polygons,
                                                      std::string_view cell_name, const tech::Technology& tech,
                                                      uint16_t layer, uint16_t datatype,
                                                      const rules::DRCRule& rule, uint32_t threshold);
std::vector<rules::Violation> min_spacing_cross_of_polygons(std::span<const geo::PolygonF64> a,
                                                            std::span<const geo::PolygonF64> b, bool same_list,
                                                            std::string_view cell_name, const tech::Technology& tech,
                                                            uint16_t layer, uint16_t datatype, uint16_t other_layer,
                                                            uint16_t other_datatype, const rules::DRCRule& rule,
                                                            uint32_t threshold);

// The pairwise test both checks share: box filter, then the true distance
// of A and B (through convex pieces). `threshold` and `threshold_u32` are
// the same value as f64 and as the rule's u32.
std::optional<rules::Violation> spacing_violation(const library::Cell& cell, const tech::Technology& tech,
                                           uint16_t layer, uint16_t datatype,
                                           std::optional<ids::LayerId> other_layer, double threshold,
                                           const rules::DRCRule& rule, uint32_t threshold_u32, const geo::PolygonF64& a,
                                           const geo::PolygonF64& b);

}  // namespace qel::drc::checks
