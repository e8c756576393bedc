#pragma once
// The shapes of one layer of one cell, plus the data cached from them: the
// keep-out boundary (every inserted shape is pushed into it) and the
// interaction regions other layers impose on this one.
//
// The interaction data records the technology rule revision and the cell
// version it was built from; the layer is up to date only while both still
// match.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "library/interaction_boundary.hpp"
#include "ids/layer_id.hpp"

namespace qel::library {

struct Layer {
    std::optional<uint64_t> built_rule_revision;
    std::optional<uint64_t> built_cell_version;
    std::vector<geo::Shape> shapes;
    geo::Boundary boundary;
    // Source layer -> the regions it imposes on this layer.
    std::unordered_map<ids::LayerId, InteractionBoundary> interactions;
    ids::LayerId layer_id;

    Layer() = default;
    explicit Layer(ids::LayerId id) : layer_id(id) {}
    Layer(uint16_t layer, uint16_t datatype) : layer_id{layer, datatype} {}

    // Appends the shape and pushes a copy into the keep-out boundary. No
    // check, no compaction, no stamp change: constant time.
    void add_shape_unchecked(geo::Shape shape);

    bool is_up_to_date(uint64_t rule_revision, uint64_t cell_version) const {
        return built_rule_revision == rule_revision && built_cell_version == cell_version;
    }
};

}  // namespace qel::library
