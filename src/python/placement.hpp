#pragma once
// The placement face of the module (placement.cpp): the Gap class, the
// placement methods of Cell, the library's checked-insertion methods and
// the legal-placement module functions. layout.cpp puts the methods into
// the Cell and Library classes; module.cpp registers the rest.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "args.hpp"
#include "bind/bind.hpp"
#include "geo/shape.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"
#include "placement/relative_placement.hpp"
#include "placement/request.hpp"
#include "script_cell.hpp"

namespace qel::python {

// What a Gap object holds: how the clearance is measured, and how much.
using Gap = placement::Gap;
using GapArg = bind::Union<GapArgTag, Gap, int32_t>;

PyTypeObject* make_gap_class();
PyMethodDef rebuild_interaction_cache_function();
PyMethodDef is_legal_placement_function();
PyMethodDef max_legal_translation_function();

// Cell methods.
geo::Shape cell_place_relative(ScriptCell& c, PyObject* anchor, ids::LayerId anchor_layer, ids::LayerId new_layer,
                               std::vector<int32_t> size, std::string side, std::string align,
                               std::optional<GapArg> gap, PyObject* lib);
std::optional<library::Instance> cell_place_instance_relative(ScriptCell& c, PyObject* anchor, ids::CellId child_id,
                                                              std::string name, std::string side,
                                                              std::string align,
                                                              std::optional<GapArg> gap, PyObject* lib);
void cell_add_shape_with_enclosure(ScriptCell& c, LayerArg inner_layer, geo::Shape inner_shape, LayerArg outer_layer,
                                   uint32_t enclosure);

// Library methods (checked insertion).
bool library_add_shape_to_cell(library::Library& lib, ids::CellId cell_id, ids::LayerId layer_id, geo::Shape shape);
bool library_add_shape_to_cell_unchecked(library::Library& lib, ids::CellId cell_id, ids::LayerId layer_id,
                                         geo::Shape shape);
bool library_add_instance_to_cell(library::Library& lib, ids::CellId parent_id, ids::CellId child_id,
                                  library::Instance instance);
void library_rebuild_cache_for_cell(library::Library& lib, ids::CellId cell_id);

}  // namespace qel::python
