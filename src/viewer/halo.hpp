#pragma once
// The keep-out halos that spacing and enclosure rules imply, as dashed
// outlines for the canvas, and the cell box grown by them.
//
// A halo is the outline of a grown (or shrunk) region. Growing a layer's
// keep-out boundary unites overlapping shapes, and every contour of the
// union, holes included, becomes its own polygon, so a ring-shaped halo is
// drawn as its outer outline and its hole's outline.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "tech/rule_entry.hpp"
#include "tech/technology.hpp"
#include "viewer/color.hpp"
#include "viewer/style.hpp"

namespace qel::viewer {

// Angular step of the rounded corners of spacing halos: pi / 16.
inline constexpr double kHaloArcStep = 0.19634954084936207;

// One dashed halo group of the selected cell.
struct OverlayEntry {
    std::vector<geo::Polygon> polygons;
    std::optional<std::string> label;  // beside the largest polygon
    LayerId layer;                     // whose halo flag decides whether it is drawn
    uint32_t color = 0;                // packed, red in the lowest byte
    bool enclosure = false;            // short dashes; long dashes for spacing
};

// The cell's box grown by the largest spacing / enclosure halo of each of
// its layers. The box starts from the union of the cell's cell_boundary
// (its instances' keep-out) and of its layers' boundaries, so cells that
// hold their own shapes have a box too.
geo::AABB drc_bounded_aabb(const library::Cell& cell, std::span<const tech::RuleEntry> rules);

// The halos of every layer of `cell` with shapes (cell's layer-map order),
// for every enabled spacing and enclosure rule in technology order.
std::vector<OverlayEntry> build_overlay_entries(const library::Cell& cell, const tech::Technology& tech,
                                                const ViewConfig& styles);

// Every shape of `outer` shrunk by `inset` DBU, as polygons: where an
// enclosed layer's shapes must stay.
std::vector<geo::Polygon> collect_overlay_entries(const library::Layer& outer, int32_t inset);

// The rule context of one selected shape: dashed groups drawn with
// draw_boundary_dashed.
struct DashedGroup {
    std::vector<geo::Polygon> polygons;
    Color color;
    bool enclosure = false;
    std::optional<std::string> label;
};
std::vector<DashedGroup> selected_shape_context(LayerId layer, const geo::Shape& shape,
                                                const tech::Technology& tech, const ViewConfig& styles);

// A rule threshold as a signed DBU amount (saturated).
inline int32_t rule_amount(uint32_t value) {
    return value > 2147483647u ? 2147483647 : static_cast<int32_t>(value);
}

}  // namespace qel::viewer
