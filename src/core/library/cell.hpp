#pragma once
// A cell: shapes grouped by layer, instances of other cells, the keep-out
// boundary of those instances, the set of cells that instantiate it and a
// version counter that every change of its content bumps (so cached data
// built from an older version is recognisably stale).
//
// The content (layers, instances, cell boundary) and the stamps (version,
// parents) are private: they change only through the methods below, each of
// which keeps the version right. The name and the identifier are plain
// data. Copying a cell copies everything, including its id, parents and
// version.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/instance.hpp"
#include "library/layer.hpp"

namespace qel::library {

class Library;

class Cell {
public:
    std::string name;
    // Detached until a library stores the cell with add_cell.
    ids::CellId id;

    Cell() = default;
    explicit Cell(std::string cell_name) : name(std::move(cell_name)) {}

    // Read access. Layer iteration order is unspecified; nothing observable
    // may depend on it.
    const std::unordered_map<ids::LayerId, Layer>& layers() const { return layers_; }
    const Layer* layer(ids::LayerId layer_id) const;
    // The same layer for the interaction cache's bookkeeping (a Layer's
    // shapes stay read-only through it).
    Layer* layer(ids::LayerId layer_id);
    const std::vector<Instance>& instances() const { return instances_; }
    // Keep-out geometry of the instances, each child's cell boundary placed
    // into this cell.
    const geo::Boundary& cell_boundary() const { return cell_boundary_; }
    // Cells that instantiate this one (recorded by the library's checked
    // instance insertion, not by add_instance below).
    const std::unordered_set<ids::CellId>& parents() const { return parents_; }
    uint64_t version() const { return version_; }

    // The layer entry, created empty if missing. Does not change the version
    // (an empty layer adds no content).
    Layer& ensure_layer(ids::LayerId layer_id);

    // Inserts the shape on (layer, datatype), creating the layer entry if
    // needed; version += 1. No check and nothing merged: the layer's region
    // is its shape list (layer.hpp), so the cost does not depend on how many
    // shapes the cell already holds.
    void add_shape_unchecked(uint16_t layer, uint16_t datatype, geo::Shape shape);
    void add_shape_unchecked(ids::LayerId layer_id, geo::Shape shape);

    // Appends the instance. When `library` holds the child, the child's
    // cell boundary is placed by the instance's transform and added to this
    // cell's cell boundary (nothing merged); otherwise the warning
    // "Warning: Instance refers to unknown CellId <id>" is raised
    // (util::warn) and the instance is kept anyway. version += 1. The
    // child's own shapes are not copied and no parent link is recorded.
    void add_instance(Instance instance, const Library& library);

    // Pushes a shape into the cell boundary (no compaction); version += 1.
    void add_to_cell_boundary(geo::Shape shape);

    // Keep-out bookkeeping of the library's checked insertion (edit/): the
    // cell boundary grows by a delta or is replaced by a rebuilt one.
    // Derived data, not content: the version stays. The delta is appended
    // and the box grown without compacting: the region is the same, and an
    // insertion loop must not pay for re-merging the whole keep-out each
    // time; a reader that wants merged outlines merges a copy.
    void merge_into_cell_boundary(const geo::Boundary& delta) {
        for (const geo::Shape& s : delta.shapes()) cell_boundary_.push(s);
    }
    void replace_cell_boundary(geo::Boundary b) { cell_boundary_ = std::move(b); }

    // Records a cell that instantiates this one. The parent set is
    // bookkeeping, not content: the version stays.
    void add_parent(ids::CellId parent) { parents_.insert(parent); }

private:
    std::vector<Instance> instances_;
    geo::Boundary cell_boundary_;
    std::unordered_map<ids::LayerId, Layer> layers_;
    std::unordered_set<ids::CellId> parents_;
    uint64_t version_ = 0;
};

}  // namespace qel::library
