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

}  // namespace qel::python
