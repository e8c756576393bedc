// Initialisation of qel_zun._ext: the package-level functions beside the
// fixed contents of _core (hierarchies, arrays, real technology data,
// pictures, reports). Built from the same engine and binding toolkit as
// _core; its objects are _core's (ext/adopt.cpp), so values pass freely
// between the two modules. Single-phase and process-wide, like _core.
#include <vector>

#include "bind/error.hpp"
#include "bind/module.hpp"
#include "bind/python.hpp"
#include "ext/adopt.hpp"
#include "ext/functions.hpp"
#include "signals.hpp"

namespace qel::python::ext {
namespace {

std::vector<PyMethodDef> functions() {
    return {
        cell_name_function(),
        // hierarchy family
        cells_function(),
        top_cells_function(),
        instances_function(),
        bounding_box_function(),
        flatten_function(),
        layer_buffers_function(),
        add_rectangle_buffer_function(),
        add_polygon_buffer_function(),
        check_design_function(),
        // tiles family
        check_cell_tiled_function(),
        check_design_tiled_function(),
        // cluster family
        check_tile_job_function(),
        check_cell_remote_function(),
        check_design_remote_function(),
        // pictures and reports
        render_picture_function(),
        styled_technology_function(),
        drc_to_json_function(),
        write_lyrdb_file_function(),
        // real process data (technology_loading.cpp)
        load_technology_function(),
        technology_load_summary_function(),
        // gds files family (gds_files.cpp)
        read_gds_file_progress_function(),
        write_gds_file_progress_function(),
    };
}

PyModuleDef g_definition = {PyModuleDef_HEAD_INIT, "_ext", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject* g_module = nullptr;

bind::Ref create_module() {
    bind::Ref core = bind::Ref::checked(PyImport_ImportModule("qel_zun._core"));
    adopt_core_classes(core.get());
    if (PyObject* package = PyImport_GetModule(bind::Ref::checked(PyUnicode_FromString("qel_zun")).get())) {
        bind::Ref pkg = bind::Ref::steal(package);
        if (PyObject_HasAttrString(pkg.get(), "InternalError"))
            bind::adopt_internal_error_class(bind::Ref::checked(PyObject_GetAttrString(pkg.get(), "InternalError")).get());
    } else if (PyErr_Occurred()) {
        bind::raise_current();
    }
    install_interrupt_poll();  // this module's copy of the engine's poll
    return bind::make_module(g_definition, functions());
}

}  // namespace
}  // namespace qel::python::ext

PyMODINIT_FUNC PyInit__ext(void) {
    using namespace qel::python::ext;
    return qel::python::bind::guard<PyObject*>(nullptr, []() -> PyObject* {
        if (g_module) return Py_NewRef(g_module);
        qel::python::bind::Ref module = create_module();
        g_module = Py_NewRef(module.get());
        return module.release();
    });
}
