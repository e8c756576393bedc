#pragma once
// What the canvas paints: the selected cell's shapes (and its instances'),
// transformed into the selected cell's frame, in build order.
#include <vector>

#include "geo/shape.hpp"
#include "ids/layer_id.hpp"

namespace qel::viewer {

struct DrawItem {
    ids::LayerId layer;
    geo::Shape shape;
};

using DrawList = std::vector<DrawItem>;

}  // namespace qel::viewer
