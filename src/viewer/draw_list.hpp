#pragma once
// What the canvas paints: the selected cell's shapes (and its instances'),
// transformed into the selected cell's frame, in build order.
#include <utility>
#include <vector>

#include "geo/shape.hpp"
#include "ids/layer_id.hpp"

namespace qel::viewer {

struct DrawItem {
    DrawItem(ids::LayerId layer_id, geo::Shape s) : layer(layer_id), shape(std::move(s)), box(shape.aabb()) {}

    ids::LayerId layer;
    geo::Shape shape;
    // shape.aabb(), kept beside it: every frame culls every entry by it.
    geo::AABB box;
};

using DrawList = std::vector<DrawItem>;

}  // namespace qel::viewer
