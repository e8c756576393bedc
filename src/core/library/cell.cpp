#include "library/cell.hpp"

#include <fmt/format.h>

#include "library/library.hpp"
#include "util/warning_sink.hpp"

namespace qel::library {

const Layer* Cell::layer(ids::LayerId layer_id) const {
    auto it = layers_.find(layer_id);
    return it == layers_.end() ? nullptr : &it->second;
}

Layer* Cell::layer(ids::LayerId layer_id) {
    auto it = layers_.find(layer_id);
    return it == layers_.end() ? nullptr : &it->second;
}

Layer& Cell::ensure_layer(ids::LayerId layer_id) {
    return layers_.try_emplace(layer_id, layer_id).first->second;
}

void Cell::add_shape_unchecked(uint16_t layer, uint16_t datatype, geo::Shape shape) {
    add_shape_unchecked(ids::LayerId{layer, datatype}, std::move(shape));
}

void Cell::add_shape_unchecked(ids::LayerId layer_id, geo::Shape shape) {
    ensure_layer(layer_id).add_shape_unchecked(std::move(shape));
    ++version_;
}

void Cell::add_instance(Instance instance, const Library& library) {
    if (const Cell* child = library.get_cell(instance.cell_id)) {
        // Transform first, append second: the child may be this very cell
        // (a self-instance), and its boundary must be read before it grows.
        std::vector<geo::Shape> placed;
        placed.reserve(child->cell_boundary_.shapes().size());
        for (const geo::Shape& s : child->cell_boundary_.shapes()) placed.push_back(s.transform(instance.translate));
        // Pushing shape by shape grows the box by the union of the placed
        // boxes (min/max is associative), exactly as one union would. The
        // region is the union of its shapes as they stand; nothing is merged
        // (a merge per instance would re-unite the growing region each time).
        for (geo::Shape& s : placed) cell_boundary_.push(std::move(s));
    } else {
        util::warn(fmt::format("Warning: Instance refers to unknown CellId {}", instance.cell_id.debug_string()));
    }
    instances_.push_back(std::move(instance));
    ++version_;
}

void Cell::add_to_cell_boundary(geo::Shape shape) {
    cell_boundary_.push(std::move(shape));
    ++version_;
}

}  // namespace qel::library
