#pragma once
// The foundry reading of a technology's rules (tech::RuleReading::Foundry),
// what real process decks mean by them. Every check reads a layer as its
// merged material: the shapes of every datatype of the layer number,
// united island by island (paths and polygons alike), holes kept as holes.
//   MinWidth     every part of an island narrower than the rule, reported
//                as a region with the width measured inside it.
//   MinSpacing   one layer: gaps narrower than the rule between facing
//                outlines, between islands and inside one island (a notch).
//                Two layers: gaps between the material of the two; an island
//                that overlaps or touches an island of the other layer is
//                not measured against it (a gate on its active, a contact
//                on its poly), its gaps to the other islands are.
//   MinEnclosure an inner island that overlaps the outer layer must lie at
//                least the margin inside it; one that overlaps no outer
//                material is no finding (active under the other implant).
//                Actual: the enclosure measured, 0 where inner material
//                sticks out of the outer.
//   MinArea      an island whose net area is below the rule.
//   MinNotch     gaps inside one island narrower than the rule.
// Gaps are found by facing edges (drc/checks/foundry_gaps.hpp). Each
// finding's actual is what was measured (a gap, a width, an enclosure, an
// area); each check's findings come in the order of the islands (by their
// first shape) and the outlines' edges.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "drc/checks/foundry_islands.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"
#include "library/cell.hpp"
#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "tech/technology.hpp"

namespace qel::drc::checks {

// The checks over a layer's islands (drc/checks/foundry_islands: the
// store of one run_drc call, or the islands the insertion check unites from
// the shapes it gathers round a new shape); drc/foundry_rule_table runs
// them.
std::vector<rules::Violation> foundry_min_width(const Islands& islands, std::string_view cell_name,
                                                const rules::DRCRule& rule);
// The same over a layer's float polygons as gathered (layer_polygon_f64s),
// judging the islands as each cluster is united, never holding the whole
// layer's (for a run where no other check reads the layer).
std::vector<rules::Violation> foundry_min_width(std::span<const geo::PolygonF64> polygons, std::string_view cell_name,
                                                const rules::DRCRule& rule);
std::vector<rules::Violation> foundry_min_spacing(std::span<const geo::PolygonWithHolesF64> islands,
                                                  std::string_view cell_name, const tech::Technology& tech,
                                                  const rules::DRCRule& rule);
// `b` is ignored when both sides have one layer number (one list).
std::vector<rules::Violation> foundry_min_spacing_cross(std::span<const geo::PolygonWithHolesF64> a,
                                                        std::span<const geo::PolygonWithHolesF64> b,
                                                        std::string_view cell_name, const tech::Technology& tech,
                                                        const rules::DRCRule& rule);
std::vector<rules::Violation> foundry_min_enclosure(std::span<const geo::PolygonWithHolesF64> outer,
                                                    std::span<const geo::PolygonWithHolesF64> inner,
                                                    std::string_view cell_name, const tech::Technology& tech,
                                                    const rules::DRCRule& rule);
std::vector<rules::Violation> foundry_min_area(std::span<const geo::PolygonWithHolesF64> islands,
                                               std::string_view cell_name, const tech::Technology& tech,
                                               const rules::DRCRule& rule);
std::vector<rules::Violation> foundry_min_notch(std::span<const geo::PolygonWithHolesF64> islands,
                                                std::string_view cell_name, const tech::Technology& tech,
                                                const rules::DRCRule& rule);

}  // namespace qel::drc::checks
