#pragma once
// The one place that includes the CPython header, so every binding file sees
// the same configuration (Py_ssize_t lengths for "#" formats), plus the few
// newer C-API calls we use, provided for older interpreters.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x030A0000
static inline PyObject* Py_NewRef(PyObject* o) {
    Py_INCREF(o);
    return o;
}
static inline int PyModule_AddObjectRef(PyObject* module, const char* name, PyObject* value) {
    Py_XINCREF(value);
    int rc = PyModule_AddObject(module, name, value);  // steals only on success
    if (rc < 0) Py_XDECREF(value);
    return rc;
}
#endif
