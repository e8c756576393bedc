// Gap, the placement methods of Cell, the library's checked insertion and
// the legal-placement functions: relative placement and DRC-aware
// insertion as a script sees them. Failures are raised before the cell
// changes: the engine's placement errors as ValueError, or OverflowError for
// results beyond the coordinates; TypeError for an anchor of an unsupported
// kind.
#include "placement.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cache/interaction_cache.hpp"
#include "classes.hpp"
#include "edit/checked_insertion.hpp"
#include "geo/translate.hpp"
#include "geo/vertex.hpp"
#include "placement/legality.hpp"

namespace qel::python {

using placement::Align;
using placement::Anchor;
using placement::GapKind;
using placement::Side;

namespace {

// Lowercases only the bytes A to Z and leaves every other byte unchanged, including non-ASCII
// ones, so "LEFT" becomes "left" whatever the locale.
std::string ascii_lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// Matching ignores case, and the error message shows the lowered word, so an input of "Up" is
// reported as 'up'.
Side parse_side(const std::string& word) {
    const std::string w = ascii_lower(word);
    if (w == "left") return Side::Left;
    if (w == "right") return Side::Right;
    if (w == "top") return Side::Top;
    if (w == "bottom") return Side::Bottom;
    bind::raise(PyExc_ValueError, fmt::format("invalid side '{}': expected one of left, right, top, bottom", w));
}

// Each alignment has two accepted spellings: "Centre" and "center" both give Align::Center,
// "begin" gives Start and "finish" gives End.
Align parse_align(const std::string& word) {
    const std::string w = ascii_lower(word);
    if (w == "center" || w == "centre") return Align::Center;
    if (w == "start" || w == "begin") return Align::Start;
    if (w == "end" || w == "finish") return Align::End;
    bind::raise(PyExc_ValueError, fmt::format("invalid align '{}': expected one of center, start, end", w));
}

// A range error (a result beyond the coordinate range) becomes OverflowError and every other
// placement error becomes ValueError, both carrying the engine's message.
[[noreturn]] void raise(const placement::PlacementError& e) {
    bind::raise(e.is_range() ? PyExc_OverflowError : PyExc_ValueError, e.message);
}

// Follows the same pattern as the config unwrapping, but for placement results, so an error goes
// through raise and picks OverflowError or ValueError.
template <class T>
T value_or_raise(std::expected<T, placement::PlacementError> r) {
    if (!r) raise(r.error());
    return std::move(*r);
}

// The `lib` argument: absent (None), a Library, or an object whose `_inner`
// is one (the same rule as every library parameter).
std::optional<bind::ReadInner<library::Library>> resolve_lib(PyObject* lib) {
    // A missing argument and None both mean no library. Any other object must convert to a
    // Library, or the conversion itself raises.
    if (!lib || lib == Py_None) return std::nullopt;
    return bind::From<bind::ReadInner<library::Library>>::convert(lib);
}

// The anchor, tried as a Shape, a Cell, then an Instance. `self` is the
// cell being placed into: anchoring to it reads it in place.
Anchor resolve_anchor(ScriptCell& self, PyObject* anchor, const std::optional<bind::ReadInner<library::Library>>& lib) {
    // The shape is copied out under its read guard, which is released before the lookup. If the
    // anchor index finds a stored shape on the cell for that box, the anchor keeps that shape's
    // layer; otherwise it is anchored to the bare box.
    if (auto* shape = bind::exact<geo::Shape>(anchor)) {
        const geo::Shape s = [&] {
            bind::ReadGuard g(shape->flag);
            return shape->value;
        }();
        if (auto found = self.anchors.find(self.cell, s.aabb()))
            return Anchor::from_shape_on_layer(found->second, found->first);
        return Anchor::from_box(s.aabb());
    }
    if (auto* cell = bind::exact<ScriptCell>(anchor)) {
        // The comparison is by address. When the anchor is the destination cell itself, it is read
        // without taking a read guard.
        if (&cell->value == &self) return Anchor::from_cell(self.cell);
        bind::ReadGuard g(cell->flag);
        return Anchor::from_cell(cell->value.cell);
    }
    if (auto* inst = bind::exact<library::Instance>(anchor)) {
        // An Instance stores only a cell id, so the library is needed to reach its master. A
        // missing lib or a cell id the library does not know is a ValueError.
        if (!lib)
            bind::raise(PyExc_ValueError,
                        "anchoring to an Instance requires lib= so its master cell can be resolved");
        bind::ReadGuard g(inst->flag);
        const library::Cell* master = (*lib)->get_cell(inst->value.cell_id);
        if (!master) bind::raise(PyExc_ValueError, "anchor Instance refers to a cell not found in the library");
        // Any failure of from_instance is raised through value_or_raise, as OverflowError for
        // range errors and ValueError otherwise.
        return value_or_raise(Anchor::from_instance(*master, inst->value.translate));
    }
    // Any other object reaches this point, None included.
    bind::raise(PyExc_TypeError, "anchor must be a Shape, Cell, or Instance");
}

// A bare integer means a clearance from the anchor's box, so 5 behaves exactly like
// Gap.from_aabb(5).
Gap as_gap(const GapArg& arg) {
    if (const Gap* g = std::get_if<Gap>(&arg)) return *g;
    return Gap{GapKind::FromAabb, std::get<int32_t>(arg)};
}

// The size must have exactly two items, checked here before the engine sees it. The engine then
// validates (w, h), and its errors become ValueError or OverflowError.
geo::Shape sized_rectangle(const std::vector<int32_t>& size) {
    if (size.size() != 2)
        bind::raise(PyExc_TypeError, fmt::format("argument 'size': expected a 2-tuple (w, h), got {} items", size.size()));
    return value_or_raise(placement::sized_rectangle(size[0], size[1]));
}

}  // namespace

PyTypeObject* make_gap_class() {
    // Gap objects come only from the two static methods, and the repr prints them back in that
    // form, for example Gap.from_drc(5).
    return bind::Class<Gap>("Gap", "A clearance for relative placement: measured from the anchor's box or from the "
                                   "DRC keep-out.")
        .static_method<[](int32_t g) { return Gap{GapKind::FromAabb, g}; }>(
            "from_aabb", "g", "`g` DBU clearance from the anchor's AABB edge.")
        .static_method<[](int32_t g) { return Gap{GapKind::FromDrc, g}; }>(
            "from_drc", "g",
            "`g` DBU clearance from the DRC keep-out boundary (minimum legal spacing at `g = 0`).")
        .repr<[](const Gap& g) {
            return fmt::format("Gap.{}({})", g.kind == GapKind::FromAabb ? "from_aabb" : "from_drc", g.g);
        }>()
        .build();
}

geo::Shape cell_place_relative(ScriptCell& c, PyObject* anchor, ids::LayerId anchor_layer, ids::LayerId new_layer,
                               std::vector<int32_t> size, std::string side, std::string align, std::optional<GapArg> gap,
                               PyObject* lib) {
    // Side and align are parsed first, so a misspelt word fails before the library or anchor is
    // examined.
    const Side s = parse_side(side);
    const Align a = parse_align(align);
    const auto library = resolve_lib(lib);
    Anchor anchor_value = resolve_anchor(c, anchor, library);
    // Without an explicit gap, the default comes from the engine using the technology rules for
    // the anchor layer and the new layer. A cell with no technology passes null, and any engine
    // failure is raised.
    const Gap g = gap ? as_gap(*gap) : value_or_raise(placement::default_shape_gap(c.tech ? &*c.tech : nullptr,
                                                                                  anchor_layer, new_layer));
    const geo::Shape rect = sized_rectangle(size);
    // Argument and range errors are raised by value_or_raise first. An empty optional means the
    // footprint would land in a forbidden region.
    const std::optional<geo::Shape> placed = value_or_raise(placement::place_shape(
        c.cell, new_layer, rect, placement::Placement{std::move(anchor_value), g.kind, g.g, a, s}));
    if (!placed)
        bind::raise(PyExc_ValueError,
                    "placement is illegal — the footprint overlaps a forbidden region; check that the gap satisfies the "
                    "DRC spacing rules for these layers");
    return *placed;
}

std::optional<library::Instance> cell_place_instance_relative(ScriptCell& c, PyObject* anchor, ids::CellId child_id,
                                                              std::string name, std::string side, std::string align,
                                                              std::optional<GapArg> gap, PyObject* lib) {
    const Side s = parse_side(side);
    const Align a = parse_align(align);
    // lib is mandatory here, so after this check resolve_lib always yields a library and the
    // double dereference below has a value.
    if (!lib || lib == Py_None) bind::raise(PyExc_ValueError, "place_instance_relative requires a lib= argument");
    const auto library = resolve_lib(lib);
    Anchor anchor_value = resolve_anchor(c, anchor, library);
    // Unlike shape placement, instances fall back to a fixed default gap that does not depend on
    // the technology.
    const Gap g = gap ? as_gap(*gap) : placement::default_instance_gap();
    return value_or_raise(placement::place_instance(c.cell, **library, child_id, std::move(name),
                                                    placement::Placement{std::move(anchor_value), g.kind, g.g, a, s}));
}

void cell_add_shape_with_enclosure(ScriptCell& c, LayerArg inner_layer, geo::Shape inner_shape, LayerArg outer_layer,
                                   uint32_t enclosure) {
    const ids::LayerId inner = resolve_layer(c, inner_layer);
    // Both layers are resolved before the ring is built, so a bad layer name fails while nothing
    // has been inserted.
    const ids::LayerId outer = resolve_layer(c, outer_layer);
    // The outer rectangle is made first, so one beyond the coordinates is
    // refused before anything is inserted.
    geo::Polygon ring = value_or_raise(placement::enclosure_ring(inner_shape.aabb(), enclosure));
    // The inner shape goes in first and the ring second, as two separate insertions through
    // cell_add_shape.
    cell_add_shape(c, inner, std::move(inner_shape), std::nullopt);
    cell_add_shape(c, outer, geo::Shape(std::move(ring)), std::nullopt);
}

bool library_add_shape_to_cell(library::Library& lib, ids::CellId cell_id, ids::LayerId layer_id, geo::Shape shape) {
    // LayerId is split into its layer number and datatype for the engine's checked insertion, and
    // the engine's bool is returned unchanged.
    return edit::add_shape_to_cell(lib, cell_id, layer_id.layer, layer_id.datatype, std::move(shape));
}

bool library_add_shape_to_cell_unchecked(library::Library& lib, ids::CellId cell_id, ids::LayerId layer_id,
                                         geo::Shape shape) {
    // The layer is split the same way as in the checked form, but the engine's unchecked insertion
    // path is used.
    return edit::add_shape_to_cell_unchecked(lib, cell_id, layer_id.layer, layer_id.datatype, std::move(shape));
}

bool library_add_instance_to_cell(library::Library& lib, ids::CellId parent_id, ids::CellId child_id,
                                  library::Instance instance) {
    // The parent id, child id and instance are forwarded to the engine unchanged, along with its
    // bool result.
    return edit::add_instance_to_cell(lib, parent_id, child_id, std::move(instance));
}

void library_rebuild_cache_for_cell(library::Library& lib, ids::CellId cell_id) {
    // The library and cell id are forwarded to the engine's rebuild for that one cell.
    edit::rebuild_cache_for_cell(lib, cell_id);
}

PyMethodDef rebuild_interaction_cache_function() {
    // The cell is taken by mutable reference because the rebuild updates the cache held in
    // cell.cell.
    return bind::function<[](ScriptCell& cell, const tech::Technology& tech) {
        cache::rebuild_interaction_cache(cell.cell, tech);
    }>("rebuild_interaction_cache", "cell, tech",
       "Rebuild the interaction cache for all stale layers in `cell`.\n"
       "\n"
       "The cache encodes per-layer forbidden / required regions derived from the\n"
       "technology's DRC rules. It is used by `is_legal_placement` and\n"
       "`max_legal_translation`. Call this after adding shapes to a cell and\n"
       "before running placement queries.\n"
       "\n"
       "Subsequent calls are no-ops when neither the technology rules nor the cell\n"
       "geometry have changed (version-counter lazy).");
}

PyMethodDef is_legal_placement_function() {
    return bind::function<[](geo::Polygon footprint, geo::Vertex position, const ScriptCell& cell,
                             ids::LayerId layer_id) {
        // The polygon becomes a Shape, and the position becomes a translation with orientation R0,
        // so the footprint is tested only shifted, never rotated.
        return placement::is_legal_placement(geo::Shape(std::move(footprint)),
                                             geo::Translate{position.x, position.y, geo::Orientation::R0}, cell.cell,
                                             layer_id);
    }>("is_legal_placement", "footprint, position, cell, layer_id",
       "Return `True` if placing `footprint` with its lower-left corner at\n"
       "`position` on `layer_id` in `cell` satisfies every cached DRC constraint.\n"
       "\n"
       "The footprint must not intersect any forbidden region and must fully cover\n"
       "every required region (enclosure rules). Returns `True` when the layer has\n"
       "no interaction cache (unconstrained layer).");
}

namespace {

// The engine derives the direction from dx and dy. A pair it rejects is raised through
// value_or_raise before any travel is measured.
int32_t legal_travel(geo::Polygon footprint, geo::Vertex start, double dx, double dy, const ScriptCell& cell,
                     ids::LayerId layer_id) {
    const geo::Direction dir = value_or_raise(placement::travel_direction(dx, dy));
    // The start point becomes an R0 translation, and the distance returned is the engine's result
    // unchanged.
    return placement::legal_travel(geo::Shape(std::move(footprint)),
                                   geo::Translate{start.x, start.y, geo::Orientation::R0}, cell.cell, layer_id, dir);
}

}  // namespace

PyMethodDef max_legal_translation_function() {
    // The function is bound to legal_travel, whose parameters follow the same order as the
    // signature string.
    return bind::function<&legal_travel>("max_legal_translation", "footprint, start, dx, dy, cell, layer_id",
       "Return the maximum integer distance (DBU) that `footprint` can travel from\n"
       "`start` in direction `(dx, dy)` before entering a forbidden region on\n"
       "`layer_id`.\n"
       "\n"
       "Returns 0 if `start` is already inside a forbidden region.\n"
       "Returns `I32_MAX` when the layer has no constraint in the given direction.\n"
       "Only axis-aligned directions (one of dx/dy must dominate) are fully accurate.");
}

}  // namespace qel::python
