#pragma once
// The shapes of one layer of one cell, plus the data cached from them: the
// keep-out region of the shapes and the interaction regions other layers
// impose on this one.
//
// Each shape is stored once. The layer's keep-out region is a Boundary that
// is never compacted: its shapes are the layer's shapes, in insertion order,
// so shapes() reads them from it. The region is the union of the shapes
// whether or not they overlap (geo/boundary.hpp); queries on it go through
// its spatial index, built on the first query, and a merged outline is made
// only by a caller that asks for one (a copy's compact() or merged()).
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
    const std::vector<geo::Shape>& shapes() const { return boundary_.shapes(); }
    // The keep-out region of the shapes: the same shapes (see above).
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

    // Appends the shape (to the region, which holds the list). No check, no
    // compaction: amortised constant time, plus the index update once the
    // region has been queried.
    void add_shape_unchecked(geo::Shape shape) { boundary_.push(std::move(shape)); }

    geo::Boundary boundary_;
    ids::LayerId layer_id_;
};

}  // namespace qel::library
