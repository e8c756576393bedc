#pragma once
// The one place that includes the CPython header, so every binding file sees
// the same configuration (Py_ssize_t lengths for "#" formats).
#define PY_SSIZE_T_CLEAN
#include <Python.h>
