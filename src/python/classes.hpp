#pragma once
// The class families of the module. Each make_*_class() declares and builds
// one class (bind/class.hpp); module.cpp calls them in registration order.
#include "bind/python.hpp"

namespace qel::python {

// geometry.cpp
PyTypeObject* make_vertex_class();
PyTypeObject* make_rectangle_class();
PyTypeObject* make_polygon_class();
PyTypeObject* make_path_class();
PyTypeObject* make_shape_class();

// enums.cpp
PyTypeObject* make_orientation_class();
PyTypeObject* make_end_style_class();

// ids.cpp
PyTypeObject* make_layer_id_class();
PyTypeObject* make_cell_id_class();

// technology.cpp
PyTypeObject* make_fill_style_class();
PyTypeObject* make_layer_style_class();
PyTypeObject* make_technology_class();
PyTypeObject* make_layer_def_class();
PyTypeObject* make_via_layer_class();
PyTypeObject* make_electrical_parameter_class();
PyMethodDef load_tech_file_function();

// viewer.cpp
PyMethodDef launch_viewer_function();

// gds_io.cpp
PyMethodDef read_gds_file_function();
PyMethodDef write_gds_file_function();

// rules.cpp
PyTypeObject* make_drc_rule_class();
PyTypeObject* make_rule_list_class();

// legalize.cpp
PyTypeObject* make_legalize_config_class();
PyMethodDef legalize_polygon_function();
PyMethodDef legalize_cell_layer_function();

// drc.cpp
PyTypeObject* make_source_context_class();
PyTypeObject* make_drc_violation_class();
PyTypeObject* make_drc_report_class();
PyTypeObject* make_drc_result_class();
PyMethodDef check_min_width_morphological_function();
PyMethodDef check_min_width_cell_function();
PyMethodDef run_drc_function();

// layout.cpp
PyTypeObject* make_instance_class();
PyTypeObject* make_cell_class();
PyTypeObject* make_library_class();
PyTypeObject* make_design_class();

}  // namespace qel::python
