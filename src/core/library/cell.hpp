#pragma once
// A cell: shapes grouped by layer, instances of other cells, the keep-out
// boundary of those instances, the set of cells that instantiate it and a
// version counter that every insertion bumps (so cached data built from an
// older version is recognisably stale).
//
// Copying a cell copies everything, including its id, parents and version.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "ids/cell_id.hpp"
#include "library/instance.hpp"
#include "library/layer.hpp"
#include "ids/layer_id.hpp"

namespace qel::library {

class Library;

struct Cell {
    std::string name;
    std::vector<Instance> instances;
    // Keep-out geometry of the instances, each child's cell_boundary placed
    // into this cell.
    geo::Boundary cell_boundary;
    // Detached until a library stores the cell with add_cell.
    ids::CellId id;
    // Iteration order is unspecified; nothing observable may depend on it.
    std::unordered_map<ids::LayerId, Layer> layers;
    // Cells that instantiate this one (filled by the library's instance
    // insertion, not by add_instance below).
    std::unordered_set<ids::CellId> parents;
    uint64_t version = 0;

    Cell() = default;
    explicit Cell(std::string cell_name) : name(std::move(cell_name)) {}

    const Layer* get_layer(ids::LayerId layer_id) const;
    Layer* get_layer(ids::LayerId layer_id);

    // The layer entry, created empty if missing. Does not change `version`.
    Layer& ensure_layer(ids::LayerId layer_id);

    // Inserts the shape on (layer, datatype), creating the layer entry if
    // needed; version += 1. No check and no compaction: the cost does not
    // depend on how many shapes the cell already holds, so bulk loaders
    // (file readers) insert everything this way and call
    // compact_boundaries() once at the end.
    void add_shape_unchecked(uint16_t layer, uint16_t datatype, geo::Shape shape);
    void add_shape_unchecked(ids::LayerId layer_id, geo::Shape shape);

    // Appends the instance. When `library` holds the child, the child's
    // cell_boundary is placed by the instance's transform and added to this
    // cell's cell_boundary, which is then compacted; otherwise the line
    // "Warning: Instance refers to unknown CellId <id>" goes to standard
    // error and the instance is kept anyway. version += 1. The child's own
    // shapes are not copied and no parent link is recorded.
    void add_instance(Instance instance, const Library& library);

    // Compacts cell_boundary and then every layer's boundary, deferred: each
    // runs when that boundary is next read or changed (Boundary::
    // compact_later), with the same result. No stamp or version change.
    void compact_boundaries();
};

}  // namespace qel::library
