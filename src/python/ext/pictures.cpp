// Pictures of a cell for scripts and notebooks: the hierarchy under a cell
// drawn by the viewer's canvas code as SVG text or PNG bytes, and a
// technology restyled from layer properties (what render and launch_viewer
// draw with). The keyword-only Python face is python/qel_zun/pictures.py.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bind/bind.hpp"
#include "design/design.hpp"
#include "ext/functions.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/layer_style.hpp"
#include "tech/technology.hpp"
#include "viewer/picture.hpp"

namespace qel::python::ext {

namespace {

// Accepts two kinds of `top`: an object that bind::exact takes as a CellId, which must be present
// in the library, or a str looked up by name. Any other type raises TypeError, and an unknown id
// or name raises KeyError.
ids::CellId top_cell(const library::Library& lib, PyObject* top) {
    if (auto* id = bind::exact<ids::CellId>(top)) {
        if (!lib.get_cell(id->value)) bind::raise(PyExc_KeyError, "no cell " + id->value.debug_string() + " in the library");
        return id->value;
    }
    if (!PyUnicode_Check(top)) bind::raise(PyExc_TypeError, "top must be a CellId or a cell name (str)");
    const std::string name = bind::to_string(top);
    const auto found = lib.get_id_by_name(name);
    if (!found) bind::raise(PyExc_KeyError, "no cell named '" + name + "' in the library");
    return *found;
}

// Pairs the two lists position by position. For ids [1, 2] and styles [a, b] the result is (1, a),
// (2, b). Repeated ids are kept in their order. Lists of different lengths raise ValueError before
// any pair is made.
std::vector<std::pair<ids::LayerId, tech::LayerStyle>> paired(std::vector<ids::LayerId> ids,
                                                              std::vector<tech::LayerStyle> styles) {
    if (ids.size() != styles.size()) bind::raise(PyExc_ValueError, "layer_ids and styles differ in length");
    std::vector<std::pair<ids::LayerId, tech::LayerStyle>> out;
    for (size_t i = 0; i < ids.size(); ++i) out.emplace_back(ids[i], std::move(styles[i]));
    return out;
}

// The checks run in a fixed order: the cell first, then the size, then the window, then the style
// lists. So the first bad argument decides which error the caller sees.
bind::Ref render_picture(const library::Library& lib, PyObject* top, std::optional<tech::Technology> tech,
                         std::optional<rules::DrcResult> drc, int32_t width, int32_t height,
                         std::optional<std::vector<int32_t>> window, bool png, std::vector<ids::LayerId> layer_ids,
                         std::vector<tech::LayerStyle> styles,
                         std::optional<std::vector<ids::LayerId>> only_layers) {
    const ids::CellId cid = top_cell(lib, top);
    // The pixel count is worked out in 64 bits from the two 32-bit sides. Both the per-side limit
    // and the total limit must hold.
    if (width < 1 || height < 1 || width > viewer::kMaxPictureSide || height > viewer::kMaxPictureSide ||
        int64_t{width} * height > viewer::kMaxPicturePixels)
        bind::raise(PyExc_ValueError, "size must be (width, height) in pixels, each in 1..16384, at most 67108864 "
                                      "pixels in all");
    viewer::PictureOptions options;
    options.width = width;
    options.height = height;
    if (window) {
        const std::vector<int32_t>& w = *window;
        // The window needs exactly four values and a nonzero width and height. For example, (0, 0,
        // 100, 50) is accepted, but (0, 0, 0, 50) is rejected because x0 is not below x1.
        if (w.size() != 4 || w[0] >= w[2] || w[1] >= w[3])
            bind::raise(PyExc_ValueError, "window must be (x0, y0, x1, y1) in DBU with x0 < x1 and y0 < y1");
        // The first two values become the minimum corner of the box and the last two the maximum.
        options.window = geo::AABB{{w[0], w[1]}, {w[2], w[3]}};
    }
    options.drc = std::move(drc);
    options.styles = paired(std::move(layer_ids), std::move(styles));
    options.only_layers = std::move(only_layers);
    // The technology: the one given, else the library's, else the
    // defaults (every layer in its default style, no rules).
    tech::Technology used = tech ? std::move(*tech) : lib.technology ? *lib.technology : tech::Technology{};
    // The picture is drawn from a Design built on the chosen technology and `lib`; `cid` was
    // resolved against that same library.
    design::Design design(std::move(used), lib);
    // PNG output comes back as a bytes object; otherwise the SVG string is turned into Python
    // text.
    if (png) {
        const std::vector<uint8_t> bytes = viewer::render_png(std::move(design), cid, options);
        return bind::Ref::checked(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<Py_ssize_t>(bytes.size())));
    }
    return bind::to_python(viewer::render_svg(std::move(design), cid, options));
}

}  // namespace

// A thin wrapper that moves the by-value and optional arguments into render_picture, which holds
// all the checks.
PyMethodDef render_picture_function() {
    return bind::function<[](const library::Library& lib, PyObject* top, std::optional<tech::Technology> tech,
                             std::optional<rules::DrcResult> drc, int32_t width, int32_t height,
                             std::optional<std::vector<int32_t>> window, bool png, std::vector<ids::LayerId> layer_ids,
                             std::vector<tech::LayerStyle> styles, std::optional<std::vector<ids::LayerId>> only_layers) {
        return render_picture(lib, top, std::move(tech), std::move(drc), width, height, std::move(window), png,
                              std::move(layer_ids), std::move(styles), std::move(only_layers));
    }>("render_picture", "lib, top, tech, drc, width, height, window, png, layer_ids, styles, only_layers",
       "The hierarchy under `top` (a CellId or a cell name) as the viewer draws it: SVG text, or PNG bytes when "
       "`png`. `window` is (x0, y0, x1, y1) in DBU or None for the whole cell; `styles[i]` replaces the style of "
       "`layer_ids[i]`; `only_layers` limits the layers drawn. Use qel_zun.render.");
}

// Works on its own by-value `tech` and returns it. Each (id, style) pair goes through
// add_layer_def, so a layer the technology lacks is added, and a defined one is given the new
// style.
PyMethodDef styled_technology_function() {
    return bind::function<[](tech::Technology tech, std::vector<ids::LayerId> layer_ids,
                             std::vector<tech::LayerStyle> styles) {
        // A defined layer keeps its name (scripts and rules find it by
        // that); a new one is named after its style.
        for (auto& [id, style] : paired(std::move(layer_ids), std::move(styles))) {
            const tech::LayerInfo* info = tech.get_layer_def(id);
            // Keeps the defined layer's name when get_layer_def finds the id. Only a layer that is
            // not defined yet takes the name of its style.
            std::string name = info ? info->def.name : style.name;
            tech.add_layer_def(id, std::move(name), std::move(style));
        }
        return tech;
    }>("styled_technology", "tech, layer_ids, styles",
       "A copy of `tech` whose layers `layer_ids[i]` are drawn in `styles[i]` (layers it lacks are added, named "
       "after their style).");
}

}  // namespace qel::python::ext
