// Instance, Cell, Library and Design: the classes scripts build layouts
// with. Every object owns its engine value; whatever goes into a container
// is copied in and whatever comes out is a new object holding a copy.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "args.hpp"
#include "bind/bind.hpp"
#include "checked_insertion.hpp"
#include "classes.hpp"
#include "design/design.hpp"
#include "geo/orientation.hpp"
#include "geo/shape.hpp"
#include "geo/translate.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"
#include "tech/technology.hpp"
#include "placement.hpp"
#include "script_cell.hpp"

namespace qel::python {

using geo::Orientation;
using geo::Shape;
using ids::CellId;
using library::Instance;
using ids::LayerId;
using library::Library;
using design::Design;
using tech::Technology;

namespace {

// A name as these messages quote it: Python's repr of the string, but
// always between double quotes (so `"` is escaped and `'` is not).
std::string repr_double_quoted(const std::string& name) {
    bind::Ref text = bind::Ref::checked(
        PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "surrogateescape"));
    // Python's repr uses single quotes unless the string contains ' and no ", so it uses double
    // quotes only when there is no " inside.
    bind::Ref repr = bind::Ref::checked(PyObject_Repr(text.get()));
    Py_ssize_t n = 0;
    const char* r = PyUnicode_AsUTF8AndSize(repr.get(), &n);
    if (!r) bind::raise_current();
    // repr of a str always has at least its two quotes, so n >= 2 and dropping the first and last
    // characters leaves the body.
    const std::string_view body(r + 1, static_cast<size_t>(n) - 2);  // without repr's own quotes
    // For example, the name it's gets the repr "it's", which is already in the wanted form and is
    // returned whole.
    if (r[0] == '"') return std::string(r, static_cast<size_t>(n));  // repr chose double quotes: no `"` inside
    std::string out = "\"";
    // Each backslash escape is copied as a pair, so an escaped backslash followed by a quote is
    // never misread; only \' loses its backslash, because ' needs none inside double quotes.
    for (size_t i = 0; i < body.size(); ++i) {
        // For example, the name a"b has the repr 'a"b' and becomes "a\"b", while a name holding
        // both ' and " has repr escapes such as \' that turn back into a bare '.
        if (body[i] == '\\' && i + 1 < body.size()) {
            if (body[i + 1] != '\'') out += '\\';
            out += body[++i];
        } else if (body[i] == '"') {
            // A bare " can appear in the body only when repr chose single quotes, so here it must
            // be escaped.
            out += "\\\"";
        } else {
            out += body[i];
        }
    }
    out += '"';
    return out;
}

}  // namespace

// LayerArg holds either a LayerId, which is used as it stands with no technology needed, or a
// layer name.
ids::LayerId resolve_layer(const ScriptCell& cell, const LayerArg& layer) {
    if (const LayerId* id = std::get_if<LayerId>(&layer)) return *id;
    const std::string& name = std::get<std::string>(layer);
    // Only names need a technology; the message shows both ways of attaching one.
    if (!cell.tech)
        bind::raise(PyExc_ValueError,
                    fmt::format("cannot resolve layer name {}: attach a Technology first via cell.attach_tech(tech) "
                                "or Cell(name, tech=tech)",
                                repr_double_quoted(name)));
    // A name the technology does not know ends in ValueError, with the name quoted the same way as
    // in the message above.
    if (std::optional<LayerId> id = cell.tech->layer_id(name)) return *id;
    bind::raise(PyExc_ValueError,
                fmt::format("layer {} not found in the attached Technology", repr_double_quoted(name)));
}

namespace {

// The rule lookups read the attached technology; without one they refuse.
const Technology& attached_tech(const ScriptCell& c, const char* what) {
    // what is the Python method name, so the error names the call that failed.
    if (!c.tech) bind::raise(PyExc_ValueError, fmt::format("cell.{} requires an attached Technology", what));
    return *c.tech;
}

std::vector<LayerId> layer_ids(const ScriptCell& c) {
    std::vector<LayerId> out;
    // The list follows the order in which the cell's layer container iterates, one entry per
    // layer, including empty layers.
    out.reserve(c.cell.layers().size());
    for (const auto& [id, layer] : c.cell.layers()) out.push_back(id);
    return out;
}

std::vector<Shape> shapes_on_layer(const ScriptCell& c, LayerId layer_id) {
    // A layer the cell does not have yields an empty list, not an error.
    const library::Layer* layer = c.cell.layer(layer_id);
    return layer ? layer->shapes() : std::vector<Shape>{};
}

// A copy of the named cell, carrying the library's technology; scripts use
// it to look, so the automatic check starts off.
std::optional<ScriptCell> cell_by_name(const Library& lib, const std::string& name) {
    // An unknown name yields None on the Python side.
    const library::Cell* cell = lib.get_cell_by_name(name);
    if (!cell) return std::nullopt;
    // auto_check starts as false here, unlike in Cell(); the returned cell is a copy, so later
    // edits to it do not reach the library.
    return ScriptCell{*cell, lib.technology, false};
}

}  // namespace

// Without a check the shape goes in as given (a push: the layer's region is
// its shape list, merged only by readers that want outlines). With one, the
// automatic check wraps the same insertion (checked_insertion.cpp).
void cell_add_shape(ScriptCell& c, LayerId id, Shape shape, std::optional<bool> check) {
    // An explicit check argument overrides the cell's auto_check flag, but checking also needs a
    // technology. With auto_check on and check=False the insertion is unchecked; with check=True
    // and no technology it is unchecked too, with no warning.
    if (check.value_or(c.auto_check) && c.tech) {
        add_shape_checked(c, id, std::move(shape));
        return;
    }
    // The add goes straight into the cell, split into GDS layer and datatype numbers.
    c.cell.add_shape_unchecked(id.layer, id.datatype, std::move(shape));
}

PyTypeObject* make_instance_class() {
    return bind::Class<Instance>("Instance")
        .constructor<[](std::string name, CellId cell_id, int32_t x, int32_t y, Orientation orientation) {
            // The offset and the orientation are stored together in one Translate; only the offset
            // is exposed through getters.
            return Instance{std::move(name), cell_id, geo::Translate{x, y, orientation}};
        }>("name, cell_id, x, y, orientation")
        .getter<[](const Instance& i) { return i.name; }>("name", "The instance name.")
        .getter<[](const Instance& i) { return i.translate.x; }>(
            "x", "X component of the instance's translation offset (DBU).")
        .getter<[](const Instance& i) { return i.translate.y; }>(
            "y", "Y component of the instance's translation offset (DBU).")
        .build();
}

// A Python Cell is a ScriptCell, which holds the engine cell, an optional technology, the
// auto_check flag and a checker that is reset whenever the technology changes.
PyTypeObject* make_cell_class() {
    return bind::Class<ScriptCell>("Cell")
        .constructor<[](std::string name, std::optional<Technology> tech) {
            // A cell made from Python checks automatically by default; that takes effect only once
            // a technology is present.
            return ScriptCell{library::Cell(std::move(name)), std::move(tech), true};
        }>("name, tech=None")
        .getter<[](const ScriptCell& c) { return c.tech.has_value(); }>("has_tech")
        .property<[](const ScriptCell& c) { return c.auto_check; }, [](ScriptCell& c, bool on) { c.auto_check = on; }>(
            "auto_check", "on",
            "Toggles automatic DRC checking for `add_shape`.\n"
            "\n"
            "Per-call override is still available via the `check` keyword argument.")
        .method<[](ScriptCell& c, LayerArg layer_id, Shape shape, std::optional<bool> check) {
            // Layer names are resolved before insertion, so an unknown name raises and leaves the
            // cell unchanged.
            cell_add_shape(c, resolve_layer(c, layer_id), std::move(shape), check);
        }>("add_shape", "layer_id, shape, check=None",
           "Adds a shape. When a technology is attached and `check` is left unset (or explicitly `True`), runs "
           "DRC before + after and emits a Python `UserWarning` for each violation the new shape introduces.\n"
           "\n"
           "Pass `check=False` for the bulk-load path (e.g. GDS import, where a single post-load run_drc is "
           "cheaper than running per shape).")
        .method<[](ScriptCell& c, Technology tech) {
            // Whatever checker was built for the previous technology is dropped, so it is never
            // used with the new technology's rules.
            c.tech = std::move(tech);
            c.checker.reset();
        }>(
            "attach_tech", "tech",
            "Bind a Technology so subsequent `add_shape` calls run a DRC check and warn on any newly-introduced "
            "violation.")
        .method<[](ScriptCell& c) {
            // Dropping the technology and the checker together means a later attach_tech starts
            // with no leftover checker.
            c.tech.reset();
            c.checker.reset();
        }>(
            "detach_tech", "", "Remove the bound technology; future `add_shape` calls skip DRC checks.")
        .method<[](const ScriptCell& c, LayerId layer) { return attached_tech(c, "min_width").min_width(layer); }>(
            "min_width", "layer",
            "Largest `MinWidth` rule (DBU) for `layer`, pulled from the attached technology. Errors if no tech is "
            "attached. Shortcut for `tech.min_width(layer)` when you already have a cell in scope.")
        .method<[](const ScriptCell& c, LayerId a, LayerId b) {
            // Without a technology, this raises ValueError naming cell.min_spacing; min_width and
            // min_enclosure behave the same way.
            return attached_tech(c, "min_spacing").min_spacing(a, b);
        }>("min_spacing", "a, b",
           "Largest `MinSpacing` rule (DBU) for the layer pair `(a, b)`. Errors if no tech is attached.")
        .method<[](const ScriptCell& c, LayerId outer, LayerId inner) {
            return attached_tech(c, "min_enclosure").min_enclosure(outer, inner);
        }>("min_enclosure", "outer, inner",
           "Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`. Errors if no tech is attached.")
        .method<[](ScriptCell& c, LayerId layer_id) { c.cell.ensure_layer(layer_id); }>(
            "ensure_layer", "layer_id",
            "Ensures a layer with `layer_id` exists in the cell (empty if new).\n"
            "\n"
            "Useful when you want a layer entry to exist before any shapes have been added to it — for example "
            "before the interaction cache is populated for a layer that will receive shapes later.")
        .method<&layer_ids>("get_layers")
        .method<&shapes_on_layer>("get_shapes_on_layer", "layer_id")
        .method<[](ScriptCell& c, Instance instance, bind::ReadInner<Library> library) {
            // The library is borrowed for reading only, through the Library itself or through a
            // wrapper's _inner attribute.
            c.cell.add_instance(std::move(instance), *library);
        }>("add_instance", "instance, library",
           "Add an instance to the cell.\n"
           "\n"
           "`library` accepts either a `Library` object or the package-level library wrapper that keeps a "
           "`Library` in its `_inner` attribute.")
                .method<&cell_place_relative>(
            "place_relative", "anchor, anchor_layer, new_layer, size, side, align=\"center\", gap=None, lib=None",
            "Place a `size = (w, h)` rectangle on `new_layer` next to `anchor` (a Shape of this cell, a Cell, or an "
            "Instance with `lib=`), on `side` (left, right, top, bottom), aligned `align` (center, start, end) along "
            "the other axis, and add it to the cell (without the checks of `add_shape`).\n"
            "\n"
            "`gap` is a `Gap` or an int (DBU from the anchor's box); `Gap.from_drc(g)` slides the rectangle towards "
            "the anchor until it stops `g` short of the layer's cached forbidden regions. With `gap=None` the gap is "
            "the largest MinSpacing rule between `anchor_layer` and `new_layer` of the attached technology. Returns "
            "the placed rectangle; raises ValueError when the final position is illegal, the size is negative or a "
            "negative gap would carry the rectangle past the anchor's far side, and OverflowError when the "
            "rectangle would leave the 32-bit coordinates (nothing is added then).")
        .method<&cell_place_instance_relative>(
            "place_instance_relative", "anchor, child_id, name, side, align=\"center\", gap=None, lib=None",
            "Place an instance of the library cell `child_id` named `name` next to `anchor` (a Shape of this cell, a "
            "Cell, or an Instance), on `side`, aligned `align`, and add it to the cell. `lib` (required) is the "
            "library that holds the child.\n"
            "\n"
            "The child's keep-out box (`rebuild_cache_for_cell`) is placed `gap` from the anchor; `gap=None` means "
            "`Gap.from_drc(0)`: the instance slides onto the anchor's keep-out, keeping every spacing rule between "
            "their layers. Returns the new `Instance`, or None when the position is illegal (the cell is unchanged). "
            "Raises OverflowError when the anchor or the new instance would leave the 32-bit coordinates, "
            "ValueError for a negative gap past the anchor's far side.")
        .method<&cell_add_shape_with_enclosure>(
            "add_shape_with_enclosure", "inner_layer, inner_shape, outer_layer, enclosure",
            "Add `inner_shape` on `inner_layer` and automatically surround it with a\n"
            "rectangle on `outer_layer` expanded by `enclosure` DBU on every side.\n"
            "\n"
            "Useful for placing a via together with its enclosing metal in one call.")
        .build();
}

PyTypeObject* make_library_class() {
    return bind::Class<Library>("Library")
        .constructor<[](std::string name) { return Library(std::move(name)); }>("name")
        .static_method<[](std::string name, Technology tech) {
            // The name and the technology are both moved into the new library.
            return Library::with_technology(std::move(name), std::move(tech));
        }>("with_technology", "name, tech",
           "Create a new Library with an associated technology.\n"
           "\n"
           "The technology is used to validate shapes on every call to `add_shape_to_cell` and to maintain the "
           "DRC interaction cache.")
        .method<[](Library& lib, std::string name) { return lib.create_cell(std::move(name)); }>(
            "create_cell", "name", "Create a new empty cell and register it in the library. Returns the cell's ID.")
        .method<[](Library& lib, const ScriptCell& cell) { return lib.add_cell(cell.cell); }>("add_cell", "cell")
        .method<[](const Library& lib, std::string name) { return lib.get_id_by_name(name); }>("get_id_by_name",
                                                                                              "name")
        .method<&cell_by_name>(
            "get_cell_by_name", "name",
            "Return a copy of the cell named `name` (with the library's technology bound), or `None`. Useful for "
            "inspecting a cell's layers/shapes after loading or copying it.")
        .method<[](Library& lib, Technology tech) { lib.set_technology(std::move(tech)); }>(
            "set_technology", "tech", "Attach (or replace) the technology associated with this library.")
        .method<[](const Library& lib, std::string name) { return lib.layer_id_by_name(name); }>(
            "layer_id_by_name", "name",
            "Look up the `LayerId` for a layer by its human-readable name.\n"
            "\n"
            "Returns `None` if no technology is attached or the name is not found.")
        // Writer access to self, reader access to `other`: passing the
        // receiver as `other` fails before anything is copied.
        .method<[](Library& lib, const Library& other, CellId cell_id) { return lib.copy_cell_from(other, cell_id); }>(
            "copy_cell_from", "other, cell_id")
        .method<&library_add_shape_to_cell>(
            "add_shape_to_cell", "cell_id, layer_id, shape",
            "Add a shape to a cell with full DRC validation.\n"
            "\n"
            "The shape is validated against the cell's pre-baked interaction cache. If valid it is committed and the "
            "cache is updated incrementally. Returns `True` on success, `False` if the shape was rejected.")
        .method<&library_add_shape_to_cell_unchecked>(
            "add_shape_to_cell_unchecked", "cell_id, layer_id, shape",
            "Add a shape to a cell without DRC validation, but with interaction-cache maintenance.\n"
            "\n"
            "Use for loading trusted geometry (e.g. after a GDS import) or when a correct-by-construction algorithm "
            "guarantees compliance. Returns `True` on success, `False` if the cell was not found.")
        .method<&library_add_instance_to_cell>(
            "add_instance_to_cell", "parent_id, child_id, instance",
            "Add an instance of `child_id` into `parent_id`.\n"
            "\n"
            "Also registers the parent back-reference on the child so that future geometry mutations in the child "
            "correctly invalidate the parent's cache. Returns `True` on success, `False` if either cell was not "
            "found.")
        .method<&library_rebuild_cache_for_cell>(
            "rebuild_cache_for_cell", "cell_id",
            "Rebuild the interaction cache and DRC keep-out boundary for `cell_id`.\n"
            "\n"
            "Must be called after a cell's geometry is finalized (and before placing instances of it) so its "
            "`cell_boundary` carries the per-layer `MinSpacing` padding that relative instance placement abuts "
            "against. A child must be rebuilt before any parent that instantiates it. No-op without a technology.")
        .build();
}

// The technology and the library are taken by value, so the Design owns its own copies and later
// changes to the Python Library or Technology objects do not reach it.
PyTypeObject* make_design_class() {
    return bind::Class<Design>("Design")
        .constructor<[](Technology tech, Library lib) { return Design(std::move(tech), std::move(lib)); }>(
            "tech, lib")
        .build();
}

}  // namespace qel::python
