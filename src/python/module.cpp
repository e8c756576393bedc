// Initialisation of qel_zun._core: the module's only exported symbol.
//
// The module registers, in this fixed order, its functions, the constant
// I32_MAX and its classes; the tables below are that order:
//   functions: launch_viewer, check_min_width_morphological,
//              check_min_width_cell, read_gds_file, write_gds_file,
//              load_tech_file, run_drc, legalize_polygon, legalize_cell_layer,
//              rebuild_interaction_cache, is_legal_placement,
//              max_legal_translation
//   classes:   Vertex, LayerId, CellId, Orientation, EndStyle, FillStyle,
//              LayerStyle, Technology, Library, Cell, Rectangle, Polygon,
//              Path, Shape, Instance, Gap, Design, SourceContext,
//              DrcViolation, DrcReport, DrcResult, LayerDef, ViaLayer,
//              ElectricalParameter, DrcRule, RuleList, LegalizeConfig
// (RuleList's iterator class is built on first use and never registered.)
//
// Single-phase initialisation with process-wide state: the classes and
// the module object are made once. Importing again in the same interpreter
// (even after removing it from sys.modules) gives back that module object;
// another interpreter gets ImportError, since the classes cannot be shared
// between interpreters.
//
// The internal-error class (bind/error.hpp) is not a module attribute; it
// is published as qel_zun.InternalError on the package, which is being
// imported when _core is.
#include <cstdint>
#include <vector>

#include "bind/error.hpp"
#include "bind/module.hpp"
#include "bind/python.hpp"
#include "classes.hpp"
#include "placement.hpp"
#include "signals.hpp"

namespace qel::python {
namespace {

using ClassMaker = PyTypeObject* (*)();

std::vector<PyMethodDef> functions() {
    return {
        // launch_viewer ... max_legal_translation, in the order listed above.
        launch_viewer_function(),   // 1
        check_min_width_morphological_function(),  // 2
        check_min_width_cell_function(),           // 3
        read_gds_file_function(),   // 4
        write_gds_file_function(),  // 5
        load_tech_file_function(),  // 6
        run_drc_function(),         // 7
        legalize_polygon_function(),     // 8
        legalize_cell_layer_function(),  // 9
        rebuild_interaction_cache_function(),  // 10
        is_legal_placement_function(),         // 11
        max_legal_translation_function(),      // 12
    };
}

constexpr ClassMaker kClasses[] = {
    make_vertex_class,       // 1 Vertex
    make_layer_id_class,     // 2 LayerId
    make_cell_id_class,      // 3 CellId
    make_orientation_class,  // 4 Orientation
    make_end_style_class,    // 5 EndStyle
    make_fill_style_class,   // 6 FillStyle
    make_layer_style_class,  // 7 LayerStyle
    make_technology_class,   // 8 Technology
    make_library_class,      // 9 Library
    make_cell_class,         // 10 Cell
    make_rectangle_class,  // 11 Rectangle
    make_polygon_class,    // 12 Polygon
    make_path_class,       // 13 Path
    make_shape_class,      // 14 Shape
    make_instance_class,   // 15 Instance
    make_gap_class,        // 16 Gap
    make_design_class,  // 17 Design
    make_source_context_class,  // 18 SourceContext
    make_drc_violation_class,   // 19 DrcViolation
    make_drc_report_class,      // 20 DrcReport
    make_drc_result_class,      // 21 DrcResult
    make_layer_def_class,             // 22 LayerDef
    make_via_layer_class,             // 23 ViaLayer
    make_electrical_parameter_class,  // 24 ElectricalParameter
    make_drc_rule_class,              // 25 DrcRule
    make_rule_list_class,             // 26 RuleList
    make_legalize_config_class,       // 27 LegalizeConfig
};

PyModuleDef g_definition = {PyModuleDef_HEAD_INIT, "_core", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject* g_module = nullptr;              // the one module object, kept for the process
PyInterpreterState* g_interpreter = nullptr;  // the interpreter that owns it

void add(PyObject* module, const char* name, bind::Ref value) {
    if (PyModule_AddObjectRef(module, name, value.get()) < 0) bind::raise_current();
}

bind::Ref create_module() {
    bind::Ref module = bind::make_module(g_definition, functions());
    add(module.get(), "I32_MAX", bind::Ref::checked(PyLong_FromLong(INT32_MAX)));

    bind::Ref internal_error = bind::make_internal_error_class();
    install_interrupt_poll();
    for (ClassMaker make : kClasses) {
        PyTypeObject* type = make();
        add(module.get(), bind::class_name(type).c_str(), bind::Ref::borrow(reinterpret_cast<PyObject*>(type)));
    }

    if (PyObject* package = PyImport_GetModule(bind::Ref::checked(PyUnicode_FromString("qel_zun")).get())) {
        bind::Ref pkg = bind::Ref::steal(package);
        if (PyObject_SetAttrString(pkg.get(), "InternalError", internal_error.get()) < 0) bind::raise_current();
    } else if (PyErr_Occurred()) {
        bind::raise_current();
    }
    return module;
}

}  // namespace
}  // namespace qel::python

PyMODINIT_FUNC PyInit__core(void) {
    using namespace qel::python;
    return bind::guard<PyObject*>(nullptr, []() -> PyObject* {
        PyInterpreterState* interpreter = PyInterpreterState_Get();
        if (g_module) {
            if (interpreter != g_interpreter)
                bind::raise(PyExc_ImportError, "qel_zun._core cannot be loaded in more than one interpreter");
            return Py_NewRef(g_module);
        }
        bind::Ref module = create_module();
        g_module = Py_NewRef(module.get());
        g_interpreter = interpreter;
        return module.release();
    });
}
