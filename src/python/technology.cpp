// Technology and the classes that describe its parts: FillStyle,
// LayerStyle, LayerDef, ViaLayer and ElectricalParameter. The rule classes
// (DrcRule, RuleList and its iterator) are in rules.cpp.
//
// A Technology object owns one engine Technology; every listing hands out
// snapshots (LayerDef, ViaLayer, ...) or copies, never views into it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bind/bind.hpp"
#include "io/techfile/reader.hpp"
#include "classes.hpp"
#include "ids/layer_id.hpp"
#include "tech/electrical_param.hpp"
#include "tech/fill_style.hpp"
#include "tech/layer_info.hpp"
#include "tech/layer_style.hpp"
#include "tech/technology.hpp"
#include "layer_def_snapshot.hpp"
#include "rule_list.hpp"
#include "util/number_format.hpp"
#include "util/quoted.hpp"
#include "signals.hpp"

namespace qel::python {

using ids::LayerId;
using tech::FillStyle;
using tech::LayerElectricalParam;
using tech::LayerStyle;
using tech::Technology;
using tech::ViaLayer;

namespace {

// Turn a rule operation's failure into ValueError with the error's text;
// the technology reports the failure before changing anything.
void value_error_on_failure(const std::expected<void, rules::DrcError>& r) {
    // Raises only when the expected value holds an error. A success returns without touching
    // Python's error state, so the bound method returns None.
    if (!r) bind::raise(PyExc_ValueError, r.error().message());
}

// Builds one snapshot per defined layer, in the order sorted_layer_ids gives. Each snapshot copies
// the name, layer number, datatype and abbreviation, so it keeps its values when the technology
// changes later. A layer without an abbreviation gets an empty string, not None.
std::vector<LayerDefSnapshot> layer_snapshots(const Technology& tech) {
    std::vector<LayerDefSnapshot> out;
    // Reserves layer_count entries up front; an id skipped below only leaves some capacity unused.
    out.reserve(tech.layer_count());
    for (const LayerId id : tech.sorted_layer_ids()) {
        const tech::LayerInfo* info = tech.get_layer_def(id);
        if (!info) continue;  // sorted_layer_ids lists defined layers only
        out.push_back({info->def.name, id.layer, id.datatype, info->abbrev.value_or(std::string())});
    }
    return out;
}

// Returns a new Python list of (rule, enabled) tuples, one per entry of tech.rules() and in the
// same order. Each entry's enabled flag is the tuple's second item.
bind::Ref all_rules(const Technology& tech) {
    const auto rules = tech.rules();
    // The list is created at its final length and filled by index. PyList_SET_ITEM steals the
    // tuple's reference, which is why the tuple Ref is released rather than dropped.
    bind::Ref list = bind::Ref::checked(PyList_New(static_cast<Py_ssize_t>(rules.size())));
    Py_ssize_t i = 0;
    for (const tech::RuleEntry& entry : rules) {
        // Both items are converted before packing. PyTuple_Pack takes its own references, so the
        // two Refs can drop theirs at the end of each iteration.
        bind::Ref rule = bind::to_python(entry.rule);
        bind::Ref enabled = bind::to_python(entry.enabled);
        PyList_SET_ITEM(list.get(), i++, bind::Ref::checked(PyTuple_Pack(2, rule.get(), enabled.get())).release());
    }
    return list;
}

}  // namespace

// Exposes FillStyle as a Python enum with its six members under these names.
PyTypeObject* make_fill_style_class() {
    return bind::Enum<FillStyle>("FillStyle", {{"Solid", FillStyle::Solid},
                                               {"NoFill", FillStyle::NoFill},
                                               {"Diagonal", FillStyle::Diagonal},
                                               {"DiagonalBack", FillStyle::DiagonalBack},
                                               {"Horizontal", FillStyle::Horizontal},
                                               {"Vertical", FillStyle::Vertical}})
        .build();
}

// Write-only from Python: a constructor and nothing else.
PyTypeObject* make_layer_style_class() {
    // r, g and b are 0–255 channel values handed to LayerStyle::from_rgb together with the
    // visibility flag, the fill style and the display name.
    return bind::Class<LayerStyle>("LayerStyle")
        .constructor<[](uint8_t r, uint8_t g, uint8_t b, bool visible, FillStyle fill, std::string name) {
            return LayerStyle::from_rgb(r, g, b, visible, fill, std::move(name));
        }>("r, g, b, visible, fill, name")
        .build();
}

// Each property and method forwards to the engine Technology held by the Python object. The
// listings build new values on each access. active_rules pairs the active rules with the
// technology's layer names by number. add_rule, enable_rule and disable_rule turn a failure into
// ValueError. str() calls report(true), so print(tech) includes ANSI colour.
PyTypeObject* make_technology_class() {
    return bind::Class<Technology>("Technology")
        .constructor<[]() { return Technology(); }>("")
        .getter<[](const Technology& t) { return t.name(); }>("name")
        .property<[](const Technology& t) { return t.dbu_per_um(); },
                  [](Technology& t, uint32_t value) { t.set_dbu_per_um(value); }>("dbu_per_um", "value")
        .getter<[](const Technology& t) { return t.drc_grid_dbu(); }>("drc_grid_dbu")
        .getter<&layer_snapshots>("layers", "All registered layers as `LayerDef` objects.")
        .getter<[](const Technology& t) { return t.iter_vias(); }>("via_layers")
        .getter<[](const Technology& t) { return t.iter_electrical_params(); }>("electrical_parameters")
        .getter<[](const Technology& t) { return RuleList{t.active_rules(), t.layer_names_by_number()}; }>(
            "active_rules")
        .method<[](Technology& t, LayerId layer_id, std::string name, LayerStyle style) {
            // The name and style are taken by value and moved into the technology.
            t.add_layer_def(layer_id, std::move(name), std::move(style));
        }>("add_layer_def", "layer_id, name, style")
        .method<[](const Technology& t, LayerId layer) { return t.min_width(layer); }>(
            "min_width", "layer",
            "Largest `MinWidth` rule (DBU) on `layer`, or `None` if the tech has\n"
            "none. Thin lookup over `active_rules_for_layer` so scripts can pull\n"
            "the value straight from the tech instead of hardcoding it.")
        .method<[](const Technology& t, LayerId a, LayerId b) { return t.min_spacing(a, b); }>(
            "min_spacing", "a, b",
            "Largest `MinSpacing` rule (DBU) that applies to the pair `(a, b)`.\n"
            "When `a == b`, matches intra-layer spacing; otherwise inter-layer.")
        .method<[](const Technology& t, LayerId outer, LayerId inner) { return t.min_enclosure(outer, inner); }>(
            "min_enclosure", "outer, inner", "Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`.")
        .method<[](const Technology& t, LayerId layer_id) { return t.layer_abbrev(layer_id); }>("layer_abbrev",
                                                                                                 "layer_id")
        .method<&all_rules>("all_rules")
        .method<[](Technology& t, rules::DRCRule rule) { value_error_on_failure(t.add_rule(std::move(rule))); }>(
            "add_rule", "rule",
            "Add a DRC rule to this technology.\n"
            "\n"
            "Use the static constructors on `DrcRule` (e.g. `DrcRule.min_spacing_intra`,\n"
            "`DrcRule.min_enclosure`) to build a rule, then pass it here.")
        .method<[](Technology& t, std::string name) { value_error_on_failure(t.enable_rule(name)); }>(
            "enable_rule", "name")
        .method<[](Technology& t, std::string name) { value_error_on_failure(t.disable_rule(name)); }>(
            "disable_rule", "name")
        .method<[](const Technology& t, bool color) { return t.report(color); }>(
            "report", "color=True",
            "Full detailed report — all sections, aligned tables, optional ANSI colour.\n"
            "\n"
            "This is what `print(tech)` produces. Pass `color=False` for plain-text output.")
        .method<[](const Technology& t) { return t.summary(); }>(
            "summary", "", "Compact one-page summary: counts per section with property hints.")
        .str<[](const Technology& t) { return t.report(true); }>()
        .repr<[](const Technology& t) { return fmt::format("Technology({})", util::quoted(t.name())); }>()
        .build();
}

// Read-only view of a LayerDefSnapshot. With name M1, layer 31, datatype 0 and abbreviation m1,
// str() gives "M1 (31:0, abbrev=m1)". repr() lists the same fields with the name and abbreviation
// quoted.
PyTypeObject* make_layer_def_class() {
    return bind::Class<LayerDefSnapshot>("LayerDef")
        .getter<[](const LayerDefSnapshot& d) { return d.name; }>("name")
        .getter<[](const LayerDefSnapshot& d) { return d.layer; }>("layer")
        .getter<[](const LayerDefSnapshot& d) { return d.datatype; }>("datatype")
        .getter<[](const LayerDefSnapshot& d) { return d.abbrev; }>("abbrev")
        .str<[](const LayerDefSnapshot& d) {
            return fmt::format("{} ({}:{}, abbrev={})", d.name, d.layer, d.datatype, d.abbrev);
        }>()
        .repr<[](const LayerDefSnapshot& d) {
            return fmt::format("LayerDef(layer={}, datatype={}, name={}, abbrev={})", d.layer, d.datatype,
                               util::quoted(d.name), util::quoted(d.abbrev));
        }>()
        .build();
}

namespace {
// Both repr and str of ViaLayer use this text, so the two forms are identical. Each of the three
// layers is printed with its own fmt formatting.
std::string via_text(const ViaLayer& v) {
    return fmt::format("ViaLayer(bottom={}, cut={}, top={})", v.bottom, v.cut, v.top);
}
// Shows the kind by its name and only the layer number of the parameter's layer (its datatype is
// left out). The value is written through util::shortest_decimal.
std::string electrical_text(const LayerElectricalParam& p) {
    return fmt::format("ElectricalParameter({}, layer={}, value={})", tech::electrical_param_kind_name(p.kind),
                       p.layer.layer, util::shortest_decimal(p.value));
}
}  // namespace

PyTypeObject* make_via_layer_class() {
    return bind::Class<ViaLayer>("ViaLayer")
        .getter<[](const ViaLayer& v) { return v.bottom; }>("bottom")
        .getter<[](const ViaLayer& v) { return v.cut; }>("cut")
        .getter<[](const ViaLayer& v) { return v.top; }>("top")
        .repr<&via_text>()
        .str<&via_text>()
        .build();
}

// kind is returned as a new string copied from the kind's name. layer gives only the layer number,
// matching what electrical_text prints.
PyTypeObject* make_electrical_parameter_class() {
    return bind::Class<LayerElectricalParam>("ElectricalParameter")
        .getter<[](const LayerElectricalParam& p) {
            return std::string(tech::electrical_param_kind_name(p.kind));
        }>("kind")
        .getter<[](const LayerElectricalParam& p) { return p.layer.layer; }>("layer")
        .getter<[](const LayerElectricalParam& p) { return p.value; }>("value")
        .repr<&electrical_text>()
        .str<&electrical_text>()
        .build();
}

// The reader is given python_signals(), so pending signal handlers run while the file is read. On
// failure, raise_if_signalled comes first: an exception raised by a handler, such as
// KeyboardInterrupt, reaches the caller instead of the reader's OSError text. On success, the
// loaded Technology is moved into the result.
PyMethodDef load_tech_file_function() {
    return bind::function<[](bind::FsPath path) {
        auto tech = io::techfile::load_tech_file(std::filesystem::path(std::move(path.bytes)), python_signals());
        if (!tech) {
            raise_if_signalled();
            bind::raise(PyExc_OSError, tech.error().message());
        }
        return std::move(*tech);
    }>("load_tech_file", "path",
       "Load a Cadence Virtuoso `.tf` technology file and return a `Technology` object.");
}

}  // namespace qel::python
