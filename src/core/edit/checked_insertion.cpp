/*
 * Inserts shapes and instances into library cells while keeping each cell's interaction cache and
 * keep-out boundary current. add_shape_to_cell tests a shape against the cache and then commits it
 * through add_shape_to_cell_unchecked, which grows the new shape by its layer's spacing padding
 * and merges that delta into the cell and, through propagate_cell_boundary_delta, into every
 * ancestor once per instance path. add_instance_to_cell does the same with the child's placed
 * boundary after refusing cycles, and rebuild_cache_for_cell recomputes one cell from its children
 * and its own layers, so children must be rebuilt first.
 */
#include "edit/checked_insertion.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cache/interaction_cache.hpp"
#include "cache/padding.hpp"
#include "rules/drc_error.hpp"
#include "edit/rejection_report.hpp"
#include "placement/legality.hpp"

namespace qel::edit {
namespace {

using geo::Boundary;
using library::Cell;
using ids::CellId;
using ids::LayerId;

// Maps each shape of the boundary through the instance placement; an empty boundary gives an empty
// one.
Boundary placed(const Boundary& b, const geo::Translate& t) {
    Boundary out;
    for (const geo::Shape& s : b.shapes()) out.push(s.transform(t));
    return out;
}

}  // namespace

bool add_shape_to_cell(library::Library& lib, CellId id, uint16_t layer, uint16_t datatype, geo::Shape shape) {
    if (!lib.technology) return add_shape_to_cell_unchecked(lib, id, layer, datatype, std::move(shape));
    const LayerId layer_id{layer, datatype};
    Cell* cell = lib.get_cell(id);
    if (!cell) {
        report_line(render_drc_error(rules::DrcError(rules::DrcError::LayerNotFound{id.debug_string(), layer_id})));
        return false;
    }
    cache::settle_pending(*cell, layer_id);  // a deferred complement is computed once, here
    // The shape is already in cell coordinates, hence the default (identity) placement.
    if (!placement::is_legal_placement(shape, geo::Translate{}, *cell, layer_id)) {
        report_line(render_drc_error(rules::DrcError(rules::DrcError::ShapeRejected{cell->name, layer_id})));
        return false;
    }
    return add_shape_to_cell_unchecked(lib, id, layer, datatype, std::move(shape));
}

bool add_shape_to_cell_unchecked(library::Library& lib, CellId id, uint16_t layer, uint16_t datatype,
                                 geo::Shape shape) {
    Cell* cell = lib.get_cell(id);
    if (!cell) {
        report_line(fmt::format("add_shape_to_cell_unchecked: cell {} not found", id.debug_string()));
        return false;
    }
    const LayerId layer_id{layer, datatype};
    cell->add_shape_unchecked(layer_id, shape);
    // Without a technology there is no padding or cache, so only the shape itself is committed.
    if (!lib.technology) return true;

    cache::update_cache_for_new_shape(*cell, *lib.technology, layer_id, shape);
    Boundary alone;
    alone.push(std::move(shape));
    // Only this shape, grown by its layer's padding, is merged and sent upward, not the whole
    // boundary again.
    const Boundary delta = alone.expand(cache::spacing_padding(*lib.technology, layer_id));
    cell->merge_into_cell_boundary(delta);
    propagate_cell_boundary_delta(lib, id, delta);
    return true;
}

bool add_instance_to_cell(library::Library& lib, CellId parent_id, CellId child_id, library::Instance instance) {
    Cell* parent = lib.get_cell(parent_id);
    Cell* child = lib.get_cell(child_id);
    if (!parent || !child) return false;
    // The instance must name the child it is inserted as: recording it
    // under another cell would bypass the cycle test below.
    if (instance.cell_id != child_id) return false;
    // Refused when the child already reaches the parent: if A instantiates B, adding an instance
    // of A inside B would make B reach itself.
    if (lib.reaches(child_id, parent_id)) return false;  // the instance would close a cycle
    // Computed before add_instance, which takes the instance by move.
    const Boundary delta = placed(child->cell_boundary(), instance.translate);
    // add_instance places the child's keep-out boundary into the parent's, appends the
    // instance and bumps the version.
    parent->add_instance(std::move(instance), lib);
    child->add_parent(parent_id);
    propagate_cell_boundary_delta(lib, parent_id, delta);
    return true;
}

void propagate_cell_boundary_delta(library::Library& lib, CellId id, const Boundary& delta) {
    // The recursion of "for each parent, for each of its instances of this
    // cell: append, then go on up from the parent", on an explicit stack.
    struct Frame {
        CellId id;
        Boundary delta;
        // One entry per instance of this cell in each parent, so a parent holding two instances
        // gets two placed copies.
        std::vector<std::pair<CellId, size_t>> todo;  // (parent, instance position)
        size_t next = 0;
    };
    const auto open = [&lib](CellId cid, Boundary d) {
        Frame f{cid, std::move(d), {}, 0};
        if (const Cell* cell = lib.get_cell(cid))
            for (CellId pid : cell->parents())
                if (const Cell* parent = lib.get_cell(pid))
                    for (size_t i = 0; i < parent->instances().size(); ++i)
                        if (parent->instances()[i].cell_id == cid) f.todo.emplace_back(pid, i);
        return f;
    };
    std::vector<Frame> stack;
    stack.push_back(open(id, delta));
    while (!stack.empty()) {
        // top refers into the vector, which push_back below may reallocate.
        Frame& top = stack.back();
        if (top.next == top.todo.size()) {
            stack.pop_back();
            continue;
        }
        // The pair is copied out before push_back can move the frame.
        const auto [pid, index] = top.todo[top.next++];
        // The frames on the stack are exactly the current path from the starting cell upward.
        if (std::any_of(stack.begin(), stack.end(), [pid](const Frame& f) { return f.id == pid; })) continue;
        Cell* parent = lib.get_cell(pid);
        // A vanished parent or a position past its instance list is skipped rather than read.
        if (!parent || index >= parent->instances().size()) continue;
        // The delta is moved into the parent's coordinates: a box (0,0)-(10,10) under an instance
        // translated by (100,0) becomes (100,0)-(110,10).
        Boundary up = placed(top.delta, parent->instances()[index].translate);
        parent->merge_into_cell_boundary(up);
        stack.push_back(open(pid, std::move(up)));  // `top` is not used past this point
    }
}

void rebuild_cache_for_cell(library::Library& lib, CellId id) {
    Cell* cell = lib.get_cell(id);
    if (!cell) return;
    Boundary b;
    for (const library::Instance& inst : cell->instances()) {
        const Cell* child = lib.get_cell(inst.cell_id);
        if (!child) continue;
        for (const geo::Shape& s : child->cell_boundary().shapes()) b.push(s.transform(inst.translate));
        b.compact();
    }
    // Without a technology the children's part gathered above is dropped and the boundary keeps
    // its old value.
    if (!lib.technology) return;
    cache::rebuild_interaction_cache(*cell, *lib.technology);
    for (const auto& [layer_id, layer] : cell->layers())
        if (!layer.boundary().empty()) b.merge(layer.boundary().expand(cache::spacing_padding(*lib.technology, layer_id)));
    // Replaces the boundary outright, so stale appended deltas are discarded.
    cell->replace_cell_boundary(std::move(b));
}

}  // namespace qel::edit
