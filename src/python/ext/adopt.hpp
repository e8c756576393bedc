#pragma once
#include "bind/python.hpp"

namespace qel::python::ext {

// Point every engine class of the toolkit at _core's class of that name.
void adopt_core_classes(PyObject* core);

}  // namespace qel::python::ext
