#pragma once
// What a relative placement is made against: a reference box for sides and
// alignment, and optionally the per-layer keep-out regions a new object
// keeps its distance from.
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "geo/translate.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "placement/placement_error.hpp"

namespace qel::placement {

struct Anchor {
    using KeepOuts = std::vector<std::pair<ids::LayerId, geo::Boundary>>;

    std::optional<KeepOuts> keep_outs;  // absent for an anchor known only by its box
    geo::AABB aabb;

    // keep-outs [(layer, a boundary holding the shape)], box the shape's box.
    static Anchor from_shape_on_layer(const geo::Shape& shape, ids::LayerId layer);
    // Box of the cell's keep-out boundary (cell_boundary); keep-outs: a copy
    // of each layer's boundary that holds a shape, in the cell's layer order.
    static Anchor from_cell(const library::Cell& cell);
    // The same for the master placed by `at`: every shape transformed, the
    // boxes recomputed from the transformed shapes. An error when the placed
    // master would leave the 32-bit coordinates (its shapes would wrap).
    static std::expected<Anchor, PlacementError> from_instance(const library::Cell& master,
                                                               const geo::Translate& at);
    // Box only, no keep-outs.
    static Anchor from_box(const geo::AABB& box) { return Anchor{std::nullopt, box}; }
};

}  // namespace qel::placement
