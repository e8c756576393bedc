/*
 * Formats the one-line texts of the structure and DRC panels with fmt; each function reads only
 * its arguments and returns a new string.
 */
#include "viewer/panel_text.hpp"

#include <fmt/format.h>

namespace qel::viewer {

std::string aabb_debug_string(const geo::AABB& box) {
    // The doubled braces print literal braces around the two debug strings.
    return fmt::format("AABB {{ min: {}, max: {} }}", box.min.debug_string(), box.max.debug_string());
}

std::string technology_header(const tech::Technology& tech) {
    // Integer division: 1000 DBU per µm gives 1, 3 gives 333, 2000 gives 0. Zero is tested first
    // because dividing by it is undefined.
    const std::string nm = tech.dbu_per_um() == 0 ? std::string("?") : fmt::format("{}", 1000 / tech.dbu_per_um());
    // With no name, the colon is dropped as well.
    if (tech.name().empty()) return fmt::format("Technology  (1 DBU = {} nm)", nm);
    return fmt::format("Technology: {}  (1 DBU = {} nm)", tech.name(), nm);
}

std::string drc_grid_text(const tech::Technology& tech) {
    // Example: a grid of 5 DBU at 1000 DBU per µm prints 0.0050 µm.
    const double um = static_cast<double>(tech.drc_grid_dbu()) / static_cast<double>(tech.dbu_per_um());
    return fmt::format("drcGrid: {} DBU  ({:.4f} µm)", tech.drc_grid_dbu(), um);
}

// The layer is right-aligned in three characters so rows line up: layer 7, datatype 0 gives "
// 7:0".
std::string layer_id_text(ids::LayerId id) { return fmt::format("{:>3}:{}", id.layer, id.datatype); }

std::string layer_line(ids::LayerId id, const tech::Technology& tech, size_t shape_count) {
    return fmt::format("Layer {}:{}: {} ({} shapes)", id.layer, id.datatype, tech.layer_label(id), shape_count);
}

std::string shape_line(size_t index, const geo::Shape& shape) {
    // Rectangle is tried first, then polygon; anything else is taken to be a path and dereferenced
    // as one.
    if (const auto* r = shape.rectangle())
        return fmt::format("{}: Rect [({}, {}) - ({}, {})]", index, r->lower_left.x, r->lower_left.y,
                           r->upper_right.x, r->upper_right.y);
    if (const auto* p = shape.polygon())
        return fmt::format("{}: Poly ({} verts) Bounds: {}", index, p->vertices().size(), aabb_debug_string(p->aabb()));
    const geo::Path& path = *shape.path();
    return fmt::format("{}: Path (Width: {}, {} verts)", index, path.width(), path.vertices().size());
}

std::string instance_offset_text(const library::Instance& inst) {
    return fmt::format("Offset: ({}, {})", inst.translate.x, inst.translate.y);
}

std::string violation_row_text(const rules::Violation& v, const tech::Technology& tech) {
    const auto& loc = v.location;
    // With a second layer both labels are shown, joined by an arrow.
    const std::string layers = loc.other_layer
                                   ? fmt::format("{} ↔ {}", tech.layer_label(loc.layer), tech.layer_label(*loc.other_layer))
                                   : tech.layer_label(loc.layer);
    // The measured value gets one decimal and the required value is printed as it is.
    return fmt::format("{} | {} | {:.1f} vs {} DBU | {}", v.rule.name, layers, v.actual_dbu, v.required_dbu, v.message);
}

}  // namespace qel::viewer
