#include "checked_insertion.hpp"

#include <string>
#include <utility>
#include <vector>

#include "bind/error.hpp"
#include "bind/ref.hpp"
#include "drc/insertion_check.hpp"

namespace qel::python {

void add_shape_checked(ScriptCell& c, ids::LayerId layer, geo::Shape shape) {
    // Engine warnings raised by the check itself (a polygon that cannot be
    // triangulated, say) take the engine's channel as they happen; only the
    // violations become Python warnings.
    const std::vector<rules::Violation> found = c.checker.insert_and_check(c.cell, *c.tech, layer, std::move(shape));
    if (found.empty()) return;
    bind::Ref module = bind::Ref::checked(PyImport_ImportModule("warnings"));
    bind::Ref warn = bind::Ref::checked(PyObject_GetAttrString(module.get(), "warn"));
    bind::Ref level = bind::Ref::checked(PyLong_FromLong(3));
    for (const rules::Violation& v : found) {
        const std::string line = drc::insertion_warning_text(v);
        bind::Ref text = bind::Ref::checked(PyUnicode_FromStringAndSize(line.data(), Py_ssize_t(line.size())));
        bind::Ref r = bind::Ref::checked(
            PyObject_CallFunctionObjArgs(warn.get(), text.get(), PyExc_UserWarning, level.get(), nullptr));
    }
}

}  // namespace qel::python
