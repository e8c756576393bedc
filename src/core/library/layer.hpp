#pragma once
// The shapes of one layer of one cell, plus the data cached from them: the
// keep-out boundary (every inserted shape is pushed into it) and the
// interaction regions other layers impose on this one.
//
// The shapes and the boundary change only through the owning Cell, which
// bumps its version with every change; a Layer on its own is read-only.
// The interaction data records the technology rule revision and the cell
// version it was built from; the layer is up to date only while both still
// match. That bookkeeping belongs to the interaction cache, which writes it
// directly.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/interaction_boundary.hpp"

namespace qel::library {

class Cell;

class Layer {
public:
    Layer() = default;
    explicit Layer(ids::LayerId id) : layer_id_(id) {}
    Layer(uint16_t layer, uint16_t datatype) : layer_id_{layer, datatype} {}

    ids::LayerId layer_id() const { return layer_id_; }
    // The shapes in insertion order.
    const std::vector<geo::Shape>& shapes() const { return shapes_; }
    // The keep-out region of the shapes (compacted when read).
    const geo::Boundary& boundary() const { return boundary_; }

    // Interaction cache bookkeeping (see above).
    std::optional<uint64_t> built_rule_revision;
    std::optional<uint64_t> built_cell_version;
    // Source layer -> the regions it imposes on this layer.
    std::unordered_map<ids::LayerId, InteractionBoundary> interactions;

    bool is_up_to_date(uint64_t rule_revision, uint64_t cell_version) const {
        return built_rule_revision == rule_revision && built_cell_version == cell_version;
    }

private:
    friend class Cell;

    // Appends the shape and pushes a copy into the keep-out boundary. No
    // check, no compaction: constant time.
    void add_shape_unchecked(geo::Shape shape);
    // Requests a compaction of the boundary (Boundary::compact_later).
    void compact_later() { boundary_.compact_later(); }

    std::vector<geo::Shape> shapes_;
    geo::Boundary boundary_;
    ids::LayerId layer_id_;
};

}  // namespace qel::library
