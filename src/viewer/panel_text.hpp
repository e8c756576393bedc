#pragma once
// The texts of the design-structure and DRC-results panels, built here so
// that the shell only places them.
#include <cstddef>
#include <string>

#include "rules/violation.hpp"
#include "geo/aabb.hpp"
#include "geo/shape.hpp"
#include "library/instance.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::viewer {

// Shapes listed per layer in the structure panel.
inline constexpr size_t kListedShapes = 50;

// "AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 10, y: 20 } }"
std::string aabb_debug_string(const geo::AABB& box);
// "Technology: {name}  (1 DBU = {nm} nm)" or "Technology  (1 DBU = {nm} nm)";
// a zero dbu_per_um shows "?" for the size.
std::string technology_header(const tech::Technology& tech);
// "drcGrid: {} DBU  ({:.4} µm)"
std::string drc_grid_text(const tech::Technology& tech);
// "{:>3}:{}"
std::string layer_id_text(ids::LayerId id);
// "Layer {}:{}: {} ({} shapes)"
std::string layer_line(ids::LayerId id, const tech::Technology& tech, size_t shape_count);
// "{i}: Rect [...]", "{i}: Poly (...) Bounds: ...", "{i}: Path (...)"
std::string shape_line(size_t index, const geo::Shape& shape);
// "Orient: R90" and friends: the instance lines under "Inst: {} -> {}".
std::string instance_offset_text(const library::Instance& inst);
// "{} | {} | {:.1} vs {} DBU | {}"
std::string violation_row_text(const rules::Violation& v, const tech::Technology& tech);

}  // namespace qel::viewer
