#include "library/layer.hpp"

namespace qel::library {

void Layer::add_shape_unchecked(geo::Shape shape) {
    boundary_.push(shape);
    shapes_.push_back(std::move(shape));
}

}  // namespace qel::library
