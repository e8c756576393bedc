/*
 * Creates a single-phase module, keeps it holding the GIL under free-threaded builds, and
 * registers the given functions from a table that is never freed.
 */
#include "bind/module.hpp"

#include <utility>

#include "bind/error.hpp"

namespace qel::python::bind {

Ref make_module(PyModuleDef& definition, std::vector<PyMethodDef> functions) {
    Ref module = Ref::checked(PyModule_Create2(&definition, 1013));
#ifdef Py_GIL_DISABLED
    if (PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_USED) < 0) raise_current();
#endif
    auto* table = new std::vector<PyMethodDef>(std::move(functions));  // lives for the process
    // The all-zero entry ends the table for PyModule_AddFunctions.
    table->push_back({nullptr, nullptr, 0, nullptr});
    if (PyModule_AddFunctions(module.get(), table->data()) < 0) raise_current();
    return module;
}

}  // namespace qel::python::bind
