#include "checked_insertion.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bind/error.hpp"
#include "bind/ref.hpp"
#include "drc/insertion_check.hpp"
#include "util/warning_sink.hpp"

namespace qel::python {

namespace {

constexpr std::string_view kDrcPrefix = "DRC [";

// Collects the lines the engine raises while it lives, and restores the
// previous sink when it goes.
class LineCollector {
public:
    LineCollector() : previous_(util::set_warning_sink([this](std::string_view l) { lines_.emplace_back(l); })) {}
    ~LineCollector() { util::set_warning_sink(std::move(previous_)); }
    LineCollector(const LineCollector&) = delete;
    LineCollector& operator=(const LineCollector&) = delete;
    std::vector<std::string> take() { return std::move(lines_); }

private:
    std::vector<std::string> lines_;
    util::WarningSink previous_;
};

}  // namespace

void add_shape_checked(ScriptCell& c, ids::LayerId layer, geo::Shape shape) {
    std::vector<std::string> lines;
    {
        LineCollector collect;
        const auto found = c.checker.insert_and_check(c.cell, *c.tech, layer, std::move(shape));
        drc::warn_insertion_violations(found);
        lines = collect.take();
    }
    bind::Ref warn;
    for (const std::string& line : lines) {
        // Other engine warnings raised meanwhile keep their usual way out.
        if (!std::string_view(line).starts_with(kDrcPrefix)) {
            util::warn(line);
            continue;
        }
        if (!warn) {
            bind::Ref module = bind::Ref::checked(PyImport_ImportModule("warnings"));
            warn = bind::Ref::checked(PyObject_GetAttrString(module.get(), "warn"));
        }
        bind::Ref text = bind::Ref::checked(PyUnicode_FromStringAndSize(line.data(), Py_ssize_t(line.size())));
        bind::Ref level = bind::Ref::checked(PyLong_FromLong(3));
        bind::Ref r = bind::Ref::checked(
            PyObject_CallFunctionObjArgs(warn.get(), text.get(), PyExc_UserWarning, level.get(), nullptr));
    }
}

}  // namespace qel::python
