#pragma once
// A library: owns cells, hands out their identifiers, finds them by
// identifier or name, optionally holds the process technology, and flattens
// hierarchies.
//
// Identifiers come from an atomic 64-bit counter truncated to 32 bits, so
// two concurrent requests can never get the same number; everything else
// needs exclusive access (the owner's reader/writer discipline).
//
// Instance graphs may contain cycles (a cell that directly or indirectly
// instantiates itself). Every traversal here walks the graph with an
// explicit stack (no native recursion, so deep hierarchies cannot overflow
// the call stack) and skips an instance whose cell is already on the
// current path from the starting cell. A cyclic hierarchy therefore
// flattens to each cell's geometry once per acyclic path.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "geo/translate.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"
#include "util/string_hash.hpp"

namespace qel::library {

class Library {
public:
    using CellMap = std::unordered_map<ids::CellId, Cell>;
    using NameMap = util::StringMap<ids::CellId>;  // searched by string_view

    std::string name;
    std::optional<tech::Technology> technology;

    Library() = default;
    explicit Library(std::string library_name) : name(std::move(library_name)) {}
    static Library with_technology(std::string library_name, tech::Technology tech);

    // Copies take the counter's current value.
    Library(const Library& other);
    Library(Library&& other) noexcept;
    Library& operator=(const Library& other);
    Library& operator=(Library&& other) noexcept;

    // The stored cells (iteration order unspecified) and the name index:
    // name -> identifier of the cell stored last under that name (earlier
    // cells of the same name stay stored). Both change only through
    // create_cell, add_cell and copy_cell_from.
    const CellMap& cells() const { return cells_; }
    const NameMap& names() const { return names_; }

    // The next identifier number to hand out (64-bit; identifiers are its
    // low 32 bits).
    uint64_t next_id() const { return next_id_.load(std::memory_order_relaxed); }

    // Replaces any technology. Cached interaction data is left alone: layers
    // judge staleness by comparing their stamps with the technology in use.
    void set_technology(tech::Technology tech);
    // Absent without a technology; otherwise the technology's lookup by name
    // and then by abbreviation.
    std::optional<ids::LayerId> layer_id_by_name(std::string_view layer_name) const;

    // A new empty cell under the next identifier; the name now resolves to
    // it. The stored cell's own `id` stays Detached.
    ids::CellId create_cell(std::string cell_name);
    // Stores the cell. A cell carrying Id(n) is stored under Id(n),
    // replacing whatever was there, and the counter is raised past n; a
    // Detached cell takes the next identifier, which is recorded in it.
    ids::CellId add_cell(Cell cell);

    const Cell* get_cell(ids::CellId id) const;
    Cell* get_cell(ids::CellId id);
    std::optional<ids::CellId> get_id_by_name(std::string_view cell_name) const;
    const Cell* get_cell_by_name(std::string_view cell_name) const;
    Cell* get_cell_by_name(std::string_view cell_name);

    // A new Detached cell named like cell `id` holding all geometry of its
    // hierarchy, each shape once per instance path; absent when `id` is not
    // stored.
    std::optional<Cell> flatten(ids::CellId id) const;
    // Inserts every shape of cell `id` and of its hierarchy, transformed by
    // t composed with the instance transforms along the way, into target
    // with Cell::add_shape_unchecked (depth first: a cell's own layers, then
    // its instances in order). Instances of missing cells are skipped, as
    // are instances whose cell is already on the current path (cycles).
    // `target` may itself be one of this library's cells.
    void flatten_into(ids::CellId id, const geo::Translate& t, Cell& target) const;

    // Copies cell `id` of `other` and the cells below it into this library
    // and returns its identifier here. Cells are matched by name: a cell
    // whose name this library already resolves is not copied and its
    // identifier is used. Children are stored before their parents; the
    // copies' instances point at the children's new identifiers and bring
    // their cell boundaries along (Cell::add_instance). When `other` has no
    // cell `id`, `id` is returned unchanged and nothing is copied. Shapes and
    // instances are copied; interaction data is not. An instance whose cell
    // is already being copied further up the current path (a cycle) is left
    // out of the copy.
    ids::CellId copy_cell_from(const Library& other, ids::CellId id);

    // Graph helpers for callers that must refuse cycles or visit a hierarchy
    // bottom-up (cache rebuilds), all without native recursion.
    //
    // True when `to` is `from` itself or a cell reachable from `from`
    // through instances of stored cells; adding an instance of `from` to
    // `to` would then close a cycle.
    bool reaches(ids::CellId from, ids::CellId to) const;
    // The stored cells of the hierarchy below and including `top`, each
    // once, children before the parents that instantiate them (instances in
    // order, depth first); an instance closing a cycle is ignored. Empty
    // when `top` is not stored.
    std::vector<ids::CellId> children_first(ids::CellId top) const;

private:
    ids::CellId take_next_id();
    // flatten_into's walk; `target_snapshot` (when not null) is read in place
    // of `target` wherever the walk reaches the target cell.
    void flatten_walk(ids::CellId id, const geo::Translate& t, Cell& target, const Cell* target_snapshot) const;
    CellMap cells_;
    NameMap names_;
    std::atomic<uint64_t> next_id_{0};
};

}  // namespace qel::library
