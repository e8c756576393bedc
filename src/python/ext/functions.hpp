#pragma once
// The functions of qel_zun._ext, one family per file; module.cpp lists them
// in the order the module registers them.
#include "bind/python.hpp"

namespace qel::python::ext {

// hierarchy.cpp
PyMethodDef cell_name_function();
// hierarchy family: introspection, flattening, arrays, whole-design checks
// (hierarchy.cpp, arrays.cpp, design_check.cpp)
PyMethodDef cells_function();
PyMethodDef top_cells_function();
PyMethodDef instances_function();
PyMethodDef bounding_box_function();
PyMethodDef flatten_function();
PyMethodDef layer_buffers_function();
PyMethodDef add_rectangle_buffer_function();
PyMethodDef add_polygon_buffer_function();
PyMethodDef check_design_function();

// tiles family: checks on all cores (tiles.cpp)
PyMethodDef check_cell_tiled_function();
PyMethodDef check_design_tiled_function();

// cluster family: tiles checked by other processes (cluster.cpp)
PyMethodDef check_tile_job_function();
PyMethodDef check_cell_remote_function();
PyMethodDef check_design_remote_function();

// pictures.cpp (pictures of cells)
PyMethodDef render_picture_function();
PyMethodDef styled_technology_function();
// reports.cpp (DRC results out)
PyMethodDef drc_to_json_function();
PyMethodDef write_lyrdb_file_function();
// technology_loading.cpp (real process data: load_technology)
PyMethodDef load_technology_function();
PyMethodDef technology_load_summary_function();

// gds files family: reads and writes with progress (gds_files.cpp)
PyMethodDef read_gds_file_progress_function();
PyMethodDef write_gds_file_progress_function();

}  // namespace qel::python::ext
