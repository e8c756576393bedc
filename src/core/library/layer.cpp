#include "library/layer.hpp"

namespace qel::library {

void Layer::add_shape_unchecked(geo::Shape shape) {
    boundary.push(shape);
    shapes.push_back(std::move(shape));
}

}  // namespace qel::library
