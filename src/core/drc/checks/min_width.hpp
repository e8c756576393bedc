#pragma once
// Minimum width: the parts of a layer narrower than a MinWidth threshold.
//
// Width is judged in float DBU by two detectors whose findings are merged:
// a mitred morphological opening (erode by half the width, dilate back, keep
// what was lost), which finds stretches where opposite sides come too close,
// and an edge-perpendicular ray probe confined to the zones next to convex
// corners, which finds the narrow wedges the mitred dilation restores.
//
// A region is judged together with its holes: a ring whose walls are thick
// enough passes however narrow its hole, and a ring with thin walls fails.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"
#include "library/cell.hpp"

namespace qel::drc::checks {

// The parameters both polygon-level detectors derive from the threshold w.
struct WidthParams {
    double w = 0.0;
    double eps = 0.0;       // 0.0001 w
    double half = 0.0;      // 0.5 w - eps, the erosion distance
    double min_area = 0.0;  // 0.01 half^2: pieces this small are noise

    static WidthParams from_threshold(uint32_t threshold);
    bool reports_nothing() const { return !(half > 0); }
};

// The check run_drc dispatches: every shape of every layer entry whose layer
// number is `layer` (datatypes together), judged island by island. Shapes
// whose boxes touch (transitively) are unioned cluster by cluster and each
// region of the union is judged with its holes; a shape touching nothing is
// judged as drawn (a rectangle by its box: narrower than the threshold, it
// is reported whole); a path is judged segment polygon by segment polygon.
// Findings come in the order of each island's first shape. The regions are
// the ones a keep-out compaction of the layer gives, without its
// whole-layer union.
std::vector<rules::Violation> check_min_width(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                       const rules::DRCRule& rule, uint32_t threshold);

// The same over an explicit shape list, in the order a layer gathers them
// (what check_min_width runs after gathering).
std::vector<rules::Violation> min_width_of_shapes(std::span<const geo::Shape> shapes, std::string_view cell_name,
                                                  uint16_t layer, uint16_t datatype, const rules::DRCRule& rule,
                                                  uint32_t threshold);

// The same without the shortcuts that decide boxes at a glance: every
// island goes through the opening, the probe and the gauge. The reference
// the shortcuts are tested against (they must give exactly its result).
std::vector<rules::Violation> min_width_of_shapes_unabridged(std::span<const geo::Shape> shapes,
                                                             std::string_view cell_name, uint16_t layer,
                                                             uint16_t datatype, const rules::DRCRule& rule,
                                                             uint32_t threshold);

// The merged violation regions of each polygon judged on its own. Pure
// geometry; the morphological detector of the Python layer and the
// legalizer's width test. A polygon of more vertices than the boolean
// engine's tiling threshold (geo/clipper_adapter.hpp; a comb of thousands
// of teeth) is merged through the tiled overlay: the same region, in the
// tiled fill's own contour order and splitting; below it the engine's own
// result.
std::vector<geo::PolygonF64> check_min_width_poly(std::span<const geo::PolygonF64> polygons, uint32_t threshold);
// The same with the tiling threshold moved to `tiled_from` vertices (the
// tests compare both paths on small polygons).
std::vector<geo::PolygonF64> check_min_width_poly_tiled_from(std::span<const geo::PolygonF64> polygons,
                                                             uint32_t threshold, size_t tiled_from);
// The same for regions with holes.
std::vector<geo::PolygonF64> check_min_width_regions(std::span<const geo::PolygonWithHolesF64> regions,
                                                     uint32_t threshold);
// The merged violation region the full procedure (check_min_width_regions)
// finds in one axis-parallel box narrower than the threshold, integer
// corners (a fifth repeating the first allowed), built directly and listed
// as that procedure lists it; nullopt where that is not known to hold
// exactly (then ask the full procedure).
std::optional<geo::PolygonF64> lone_thin_box_outline(const geo::PolygonF64& box, uint32_t threshold);
// The legalizer's variant: the edge probe alone at a coarser resolution, the
// findings unioned without an area filter.
std::vector<geo::PolygonF64> check_min_width_poly_repair_unioned(std::span<const geo::PolygonF64> polygons,
                                                                 uint32_t threshold);

// The edge-perpendicular probe alone, for one polygon (the legalizer's
// width regions): its strips, merged and clipped to the polygon when
// `merge`, at sample spacing `resolution`.
std::vector<geo::PolygonF64> edge_perp_violations_impl(const geo::PolygonF64& polygon, bool merge, double w,
                                                       double resolution);

}  // namespace qel::drc::checks
