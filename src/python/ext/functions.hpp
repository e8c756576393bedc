#pragma once
// The functions of qel_zun._ext, one family per file; module.cpp lists them
// in the order the module registers them.
#include "bind/python.hpp"

namespace qel::python::ext {

// hierarchy.cpp
PyMethodDef cell_name_function();

// pictures.cpp (pictures of cells)
PyMethodDef render_picture_function();
PyMethodDef styled_technology_function();
// reports.cpp (DRC results out)
PyMethodDef drc_to_json_function();
PyMethodDef write_lyrdb_file_function();

}  // namespace qel::python::ext
