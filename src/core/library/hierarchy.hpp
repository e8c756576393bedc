#pragma once
// Questions about a library's hierarchy as a whole: its cells in library
// order, its top cells, cycles, the box of a cell with everything below it.
//
// Library order is identifier order. Identifiers come from the library's
// counter, so it is the order in which the library created or stored its
// cells (the GDSII reader creates them in the order of the file's
// structures, the writer writes them in this order too).
//
// Every walk uses an explicit stack, so a deep chain of instances cannot
// overflow the call stack.
#include <optional>
#include <vector>

#include "geo/aabb.hpp"
#include "ids/cell_id.hpp"
#include "library/library.hpp"

namespace qel::library {

// The stored cells, in library order.
std::vector<ids::CellId> cells_in_order(const Library& lib);

// The stored cells that no instance of a stored cell refers to, in library
// order. A cell that only instantiates itself is not a top cell.
std::vector<ids::CellId> top_cells(const Library& lib);

// A cycle of instances reachable from `from` (from every stored cell when
// absent): the cells along it, the first repeated at the end (A, B, A);
// absent when there is none. Instances of cells the library does not hold
// lead nowhere.
std::optional<std::vector<ids::CellId>> find_cycle(const Library& lib, std::optional<ids::CellId> from = std::nullopt);

// The box of every shape of cell `id` and of its hierarchy, in the cell's
// coordinates: empty when the hierarchy holds no shape, absent when `id` is
// not stored. An instance closing a cycle is left out (Library::children_first).
std::optional<geo::AABB> hierarchy_box(const Library& lib, ids::CellId id);

// The box of a cell's own shapes (empty without shapes).
geo::AABB own_box(const Cell& cell);

}  // namespace qel::library
