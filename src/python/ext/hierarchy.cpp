// Library introspection for scripts: names and structure of a hierarchy,
// its boxes, and flattening.
#include <string>
#include <vector>

#include "bind/bind.hpp"
#include "ext/cell_arg.hpp"
#include "ext/functions.hpp"
#include "geo/aabb.hpp"
#include "ids/cell_id.hpp"
#include "library/hierarchy.hpp"
#include "library/library.hpp"

#include "script_cell.hpp"

namespace qel::python::ext {

namespace {

// Used by cell_name and instances, so both raise the same KeyError, naming the identifier's debug
// string, for an id the library lacks.
const library::Cell& stored_cell(const library::Library& lib, ids::CellId cid) {
    const library::Cell* cell = lib.get_cell(cid);
    if (!cell) bind::raise(PyExc_KeyError, "no cell " + cid.debug_string() + " in the library");
    return *cell;
}

// "'A' -> 'B' -> 'A'"
std::string cycle_text(const library::Library& lib, const std::vector<ids::CellId>& cycle) {
    std::string out;
    // Each id in the cycle is looked up again through the library to get its name.
    for (ids::CellId id : cycle) out += (out.empty() ? "'" : " -> '") + lib.get_cell(id)->name + "'";
    return out;
}

}  // namespace

PyMethodDef cell_name_function() {
    return bind::function<[](const library::Library& lib, ids::CellId cid) -> std::string {
        // Returns a copy of the stored name.
        return stored_cell(lib, cid).name;
    }>("cell_name", "lib, cid", "The name of the cell `cid` of `lib`; KeyError when the library has no such cell.");
}

PyMethodDef cells_function() {
    // The ordering is left to library::cells_in_order.
    return bind::function<[](const library::Library& lib) { return library::cells_in_order(lib); }>(
        "cells", "lib",
        "Every cell of `lib`, in library order: the order in which the library created or stored its cells "
        "(identifier order; a file read keeps the order of its structures).");
}

PyMethodDef top_cells_function() {
    // Finds the cells that nothing refers to through library::top_cells; scripts use them as the
    // roots of the hierarchy.
    return bind::function<[](const library::Library& lib) { return library::top_cells(lib); }>(
        "top_cells", "lib", "The cells of `lib` that no instance refers to, in library order.");
}

PyMethodDef instances_function() {
    return bind::function<[](const library::Library& lib, ids::CellId cid) {
        const library::Cell& cell = stored_cell(lib, cid);
        // Sized to the cell's instance count and filled in the same order, so entry i describes
        // the cell's i-th instance.
        bind::Ref list = bind::Ref::checked(PyList_New(static_cast<Py_ssize_t>(cell.instances().size())));
        Py_ssize_t i = 0;
        for (const library::Instance& inst : cell.instances()) {
            bind::Ref name = bind::to_python(inst.name);
            bind::Ref child = bind::to_python(inst.cell_id);
            bind::Ref x = bind::to_python(inst.translate.x);
            bind::Ref y = bind::to_python(inst.translate.y);
            bind::Ref orientation = bind::to_python(inst.translate.orientation);
            bind::Ref placement = bind::Ref::checked(PyTuple_Pack(3, x.get(), y.get(), orientation.get()));
            // The outer tuple goes into the list as soon as it is built. The slot is read back on
            // the next line: a null there means PyTuple_Pack failed with the Python error set, and
            // PythonError carries that error out.
            PyList_SET_ITEM(list.get(), i++, PyTuple_Pack(3, name.get(), child.get(), placement.get()));
            if (!PyList_GET_ITEM(list.get(), i - 1)) throw bind::PythonError{};
        }
        return list;
    }>("instances", "lib, cid",
       "The instances of cell `cid` in order, each `(name, child CellId, (x, y, orientation))`; the placement "
       "turns the child by the orientation first and then moves it by (x, y). KeyError when the library has no "
       "such cell.");
}

PyMethodDef bounding_box_function() {
    return bind::function<[](const library::Library& lib, const CellArg& cell) -> bind::Ref {
        const ids::CellId cid = resolve_cell(lib, cell);
        // The cell was already resolved, so the box's optional is dereferenced without a check.
        const geo::AABB box = *library::hierarchy_box(lib, cid);
        // An empty box means the hierarchy holds no shape, and the caller gets None instead of a
        // tuple.
        if (box.is_empty()) return bind::Ref::borrow(Py_None);
        bind::Ref x0 = bind::to_python(box.min.x), y0 = bind::to_python(box.min.y);
        bind::Ref x1 = bind::to_python(box.max.x), y1 = bind::to_python(box.max.y);
        return bind::Ref::checked(PyTuple_Pack(4, x0.get(), y0.get(), x1.get(), y1.get()));
    }>("bounding_box", "lib, cell",
       "The box `(x0, y0, x1, y1)` of every shape of `cell` (a CellId or a name) and of everything it "
       "instantiates, in the cell's coordinates; None when the hierarchy holds no shape. KeyError for an unknown "
       "cell.");
}

PyMethodDef flatten_function() {
    return bind::function<[](const library::Library& lib, const CellArg& cell) {
        const ids::CellId cid = resolve_cell(lib, cell);
        // Runs the cycle search before flattening, so the error names the loop. For cells A and B
        // that instantiate each other, the message ends "('A' -> 'B' -> 'A')".
        if (std::optional<std::vector<ids::CellId>> cycle = library::find_cycle(lib, cid))
            bind::raise(PyExc_ValueError, "cannot flatten a cyclic hierarchy (" + cycle_text(lib, *cycle) + ")");
        // The hierarchy has been checked for cycles just above, and flatten's optional is
        // dereferenced on the next line without a test.
        std::optional<library::Cell> flat = lib.flatten(cid);
        return ScriptCell{std::move(*flat), lib.technology, false};
    }>("flatten", "lib, cell",
       "A new cell, named like `cell` (a CellId or a name), holding every shape of its hierarchy in its "
       "coordinates, once per instance path, with the library's technology attached (automatic checks off). "
       "KeyError for an unknown cell, ValueError when the hierarchy below it is cyclic.");
}

}  // namespace qel::python::ext
