// LegalizeConfig, legalize_polygon and legalize_cell_layer: the legalizer
// for scripts. Invalid settings are ValueErrors carrying the engine error's
// text; a polygon that collapses is None.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bind/bind.hpp"
#include "bind/class.hpp"
#include "args.hpp"
#include "classes.hpp"
#include "geo/polygon_f64.hpp"
#include "legalize/config.hpp"
#include "legalize/legalize.hpp"
#include "tech/technology.hpp"
#include "script_cell.hpp"
#include "util/quoted.hpp"

namespace qel::python {

using legalize::LegalizeConfig;
using tech::Technology;

namespace {

// Unwraps an engine config result. On failure it raises ValueError carrying the error's own
// message, and because bind::raise does not return, the value is moved out only on success.
template <class T>
T or_value_error(std::expected<T, legalize::LegalizeConfigError> r) {
    if (!r) bind::raise(PyExc_ValueError, r.error().message());
    return std::move(*r);
}

// Builds the config behind the Python constructor. LegalizeConfig::make checks step_size and
// grid_size together, so a bad pair becomes ValueError before the optional fields are touched. A
// min_width of None keeps whatever make chose. A min_width of 0 is refused here with the engine's
// own ZeroMinWidth message, so the text matches errors the engine raises. outward is always
// assigned, which overrides make's value.
LegalizeConfig make_config(uint32_t step_size, uint32_t grid_size, std::optional<uint32_t> min_width, bool outward) {
    LegalizeConfig cfg = or_value_error(LegalizeConfig::make(step_size, grid_size));
    if (min_width) {
        if (*min_width == 0)
            bind::raise(PyExc_ValueError, legalize::LegalizeConfigError(legalize::LegalizeConfigError::ZeroMinWidth{}).message());
        cfg.min_width = min_width;
    }
    cfg.outward = outward;
    return cfg;
}

// Validates the new step against the existing grid_size by building a throwaway config. Only that
// config's step_size is then copied onto a copy of c, so min_width, outward and every other field
// of c carry over and c itself stays untouched.
LegalizeConfig with_step_size(const LegalizeConfig& c, uint32_t step_size) {
    LegalizeConfig fresh = or_value_error(LegalizeConfig::make(step_size, c.grid_size));
    LegalizeConfig copy = c;
    copy.step_size = fresh.step_size;
    return copy;
}

std::optional<std::vector<std::vector<geo::Vertex>>> legalize_vertices(std::vector<geo::Vertex> vertices,
                                                                       const LegalizeConfig& config) {
    // The input vertices become a PolygonF64 first. When legalize_polygon yields nothing, that
    // empty result goes back to Python as None rather than as an empty list.
    auto result = legalize::legalize_polygon(geo::PolygonF64::from_vertex_list(vertices), config);
    if (!result) return std::nullopt;
    std::vector<std::vector<geo::Vertex>> out;
    out.reserve(result->size());
    // Each result polygon becomes its own vertex list, in the order the engine returned them.
    for (const geo::PolygonF64& p : *result) out.push_back(p.to_vertex_list());
    return out;
}

ScriptCell legalize_layer(const ScriptCell& cell, LayerArg layer_id, const Technology& tech,
                          std::optional<LegalizeConfig> config) {
    // layer_id is either a LayerId, used as it is, or a layer name looked up in tech. An unknown
    // name raises ValueError quoting that name.
    ids::LayerId layer;
    if (const auto* id = std::get_if<ids::LayerId>(&layer_id)) {
        layer = *id;
    } else {
        const std::string& name = std::get<std::string>(layer_id);
        const auto found = tech.layer_id(name);
        if (!found)
            bind::raise(PyExc_ValueError, fmt::format("layer {} not found in the technology", util::quoted(name)));
        layer = *found;
    }
    // The new cell comes from a fresh engine call on cell.cell, and config is passed through even
    // when empty. The wrapper copies the input's tech and auto_check, so the returned ScriptCell
    // keeps the same checking behaviour as its source.
    return ScriptCell{legalize::legalize_cell_layer(cell.cell, layer, tech, config), cell.tech, cell.auto_check};
}

}  // namespace

PyTypeObject* make_legalize_config_class() {
    // Every getter only reads a field of the stored config and there are no setters, so a changed
    // setting means a new object from with_step_size or with_min_explode_size.
    return bind::Class<LegalizeConfig>(
               "LegalizeConfig",
               "Settings of the polygon legalizer: the quadtree step (the smallest tile), the manufacturing grid, "
               "an optional minimum width to repair and the direction (outward covers the polygon, inward fills "
               "it). Sizes must be grid_size * 2^n. Immutable: the with_ methods return new objects.")
        .constructor<&make_config>("step_size, grid_size, min_width=None, outward=False")
        .getter<[](const LegalizeConfig& c) { return c.step_size; }>("step_size")
        .getter<[](const LegalizeConfig& c) { return c.step_size; }>("effective_step_size")
        .getter<[](const LegalizeConfig& c) { return c.grid_size; }>("grid_size")
        .getter<[](const LegalizeConfig& c) { return c.min_width; }>("min_width")
        .getter<[](const LegalizeConfig& c) { return c.outward; }>("outward")
        .method<&with_step_size>("with_step_size", "step_size",
                                 "Set the step size (quadtree resolution). Must be grid_size * 2^n.")
        .method<[](const LegalizeConfig& c, uint32_t size) { return or_value_error(c.with_min_explode_size(size)); }>(
            "with_min_explode_size", "min_explode_size", "Set the minimum explode size for violation repair precision.")
        .static_method<[](const Technology& tech, ids::LayerId layer_id) {
            // The technology's rules for that layer fill the config, and the result is returned
            // directly without passing through or_value_error.
            return LegalizeConfig::from_technology(tech, layer_id);
        }>("from_technology", "tech, layer_id",
           "Create a LegalizeConfig from a Technology and LayerId.\n"
           "\n"
           "Automatically extracts grid_size and min_width from the technology rules.\n"
           "Use with_step_size() / with_min_explode_size() to override specific settings.")
        .build();
}

PyMethodDef legalize_polygon_function() {
    // The function is bound straight to legalize_vertices, so the argument names in the signature
    // string must match that function's parameters in order.
    return bind::function<&legalize_vertices>(
        "legalize_polygon", "vertices, config",
        "Legalize the polygon given by `vertices` into grid-aligned polygons whose corners lie on the grid.\n"
        "\n"
        "The polygon is tiled with squares and half-square triangles from a quadtree whose smallest cell is\n"
        "`config.step_size`; inward (the default) the tiles lie inside the polygon, outward they cover it.\n"
        "With `config.min_width` set, parts narrower than the width are repaired and result polygons\n"
        "narrower than it are dropped. Returns a list of polygons, each a list of `Vertex`, or None when\n"
        "nothing remains (for example a polygon of fewer than 3 vertices).");
}

PyMethodDef legalize_cell_layer_function() {
    // The function is bound to legalize_layer, and its layer_id accepts either a LayerId or a
    // layer name.
    return bind::function<&legalize_layer>(
        "legalize_cell_layer", "cell, layer_id, tech, config=None",
        "Return a new Cell in which every shape on `layer_id` is replaced by its legalized polygons.\n"
        "\n"
        "Shapes on other layers are copied unchanged; instances are not carried over and `cell` is not\n"
        "modified. A layer name is resolved through `tech`. Without `config` the settings come from\n"
        "`LegalizeConfig.from_technology(tech, layer)`. The new cell keeps the input's attached\n"
        "technology and automatic-check setting.");
}

}  // namespace qel::python
