#pragma once
// The functions of qel_zun._ext, one family per file; module.cpp lists them
// in the order the module registers them.
#include "bind/python.hpp"

namespace qel::python::ext {

// hierarchy.cpp
PyMethodDef cell_name_function();

// technology_loading.cpp (real process data: load_technology)
PyMethodDef load_technology_function();
PyMethodDef technology_load_summary_function();

// drc_places.cpp (where findings are)
PyMethodDef violation_boxes_function();

}  // namespace qel::python::ext
