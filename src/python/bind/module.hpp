#pragma once
// Creating a module object: single-phase, its functions added from a table
// kept for the process (CPython keeps pointers into it). Under free-threaded
// builds the module keeps the GIL on: the engine is not written for
// concurrent callers. Call once per module (its PyInit caches the result).
#include <vector>

#include "bind/python.hpp"
#include "bind/ref.hpp"

namespace qel::python::bind {

Ref make_module(PyModuleDef& definition, std::vector<PyMethodDef> functions);

}  // namespace qel::python::bind
