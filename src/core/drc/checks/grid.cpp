/*
 * Reports every shape vertex whose x or y is not a multiple of the grid, one violation per such
 * vertex. check_grid_alignment walks a layer's shapes and passes each to grid_violations_of_shape,
 * which appends to the caller's vector.
 */
#include "drc/checks/grid.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "drc/checks/shared.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

std::vector<Violation> check_grid_alignment(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                            const DRCRule& rule, uint32_t grid) {
    std::vector<Violation> out;
    // A zero grid would divide by zero, and a grid above the int32 maximum is rejected; either
    // yields no findings.
    if (grid == 0 || grid > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return out;
    for_each_layer_shape(cell, layer, [&](const geo::Shape& s) {
        grid_violations_of_shape(s, cell.name, layer, datatype, rule, grid, out);
    });
    return out;
}

void grid_violations_of_shape(const geo::Shape& shape, std::string_view cell_name, uint16_t layer,
                              uint16_t datatype, const DRCRule& rule, uint32_t grid, std::vector<Violation>& out) {
    if (grid == 0 || grid > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return;
    const int64_t g = grid;
    geo::Vertex corners[4];
    for (const geo::Vertex& p : shape_vertex_list(shape, corners)) {
        // The remainder takes the sign of the coordinate, so -10 on grid 10 gives 0 and passes,
        // while -5 gives -5 and is reported.
        if (p.x % g == 0 && p.y % g == 0) continue;
        out.push_back(make_violation(cell_name, layer, datatype, std::nullopt, rule, 0.0, 1.0,
                                     ViolationPoint{p.x, p.y}, grid,
                                     fmt::format("Vertex ({},{}) is not on grid {} DBU", p.x, p.y, grid)));
    }
}

}  // namespace qel::drc::checks
