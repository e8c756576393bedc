#pragma once
// The library's insertions that keep the interaction caches and the cells'
// keep-out boundaries current, and the per-cell rebuild of both.
//
// Keep-out boundary of a cell (cell_boundary): its own layers' shapes, each
// grown by the layer's spacing padding (cache/padding.hpp), plus the
// keep-out boundaries of its children as placed. Insertions append to it
// (and to every ancestor's, once per instance path); rebuild_cache_for_cell
// recomputes it.
//
// Instance graphs built here stay acyclic: add_instance_to_cell refuses an
// instance that would close a cycle, so propagation up the parents always
// ends. Walks use explicit stacks, never native recursion.
#include <cstdint>

#include "geo/boundary.hpp"
#include "geo/shape.hpp"
#include "ids/cell_id.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"

namespace qel::edit {

// Without a technology: add_shape_to_cell_unchecked. With one: the shape
// is placed as it stands (identity placement) and checked against the
// cell's interaction cache as it is (a stale cache is used unchanged; a
// layer without entries accepts everything); legal shapes are committed
// through add_shape_to_cell_unchecked, illegal ones are dropped and
// reported (ShapeRejected) on standard error, the cell unchanged. A
// missing cell is reported (LayerNotFound) and yields false.
bool add_shape_to_cell(library::Library& lib, ids::CellId id, uint16_t layer, uint16_t datatype, geo::Shape shape);

// Commits the shape (Cell::add_shape_unchecked: version + 1) and, with a
// technology, patches the interaction cache (cache::update_cache_for_new_
// shape), appends the shape grown by its layer's padding to cell_boundary
// and propagates that delta to every ancestor. False (with the line
// "add_shape_to_cell_unchecked: cell <id> not found" on standard error)
// when the cell does not exist.
bool add_shape_to_cell_unchecked(library::Library& lib, ids::CellId id, uint16_t layer, uint16_t datatype,
                                 geo::Shape shape);

// Appends the instance to `parent` with the child's keep-out boundary
// placed into the parent's (version + 1), records `parent` among the
// child's parents and propagates the placed boundary to every ancestor.
// False, with nothing changed, when either cell is missing, when the
// instance names another cell than `child`, or when the instance would
// make a cycle (the child is the parent or instantiates it, directly or
// further down).
bool add_instance_to_cell(library::Library& lib, ids::CellId parent, ids::CellId child,
                          library::Instance instance);

// Appends `delta` (in the cell's coordinates), placed by each instance, to
// every parent's cell_boundary, and so on up: once per instance path. A
// parent already on the current path is skipped (only possible if a cycle
// was built by other means).
void propagate_cell_boundary_delta(library::Library& lib, ids::CellId id, const geo::Boundary& delta);

// Recomputes the cell's keep-out boundary (children's as placed, then each
// own layer grown by its padding) and rebuilds its stale interaction cache
// layers. Nothing changes without a technology. Children must be rebuilt
// before the parents that instantiate them.
void rebuild_cache_for_cell(library::Library& lib, ids::CellId id);

}  // namespace qel::edit
