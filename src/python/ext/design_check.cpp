// check_design: the rules of a technology over a whole hierarchy
// (drc/design_check), the private half of the package's check_design.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "bind/bind.hpp"
#include "drc/design_check.hpp"
#include "ext/cell_arg.hpp"
#include "ext/check_args.hpp"
#include "ext/functions.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

#include "signals.hpp"

namespace qel::python::ext {

// Builds the binding for _check_design. The lambda resolves `top` to a cell, picks the rules,
// optionally sets up a stderr progress reporter and runs the engine with the Python signal hooks,
// so a failed run becomes either KeyboardInterrupt or ValueError.
PyMethodDef check_design_function() {
    return bind::function<[](const library::Library& lib, const CellArg& top,
                             const std::optional<tech::Technology>& tech, bool progress) {
        const ids::CellId cid = resolve_cell(lib, top);
        const tech::Technology* rules = &rules_for_check(tech, lib.technology, "library");
        // Left default-constructed when `progress` is false, so the engine gets the report value
        // with no callable in it.
        drc::DesignProgress report;
        if (progress) {
            // Each call writes one line, for example "[check_design] 3/10 TOP". The text is passed
            // through "%s" so that a '%' in a cell name is not read as a format directive.
            report = [](std::size_t done, std::size_t known, std::string_view cell) {
                const std::string line = fmt::format("[check_design] {}/{} {}\n", done, known, cell);
                PySys_FormatStderr("%s", line.c_str());
            };
        }
        auto result = drc::check_design(lib, cid, *rules, report, python_signals());
        if (!result) {
            raise_if_signalled();  // Ctrl-C: KeyboardInterrupt
            // Any other engine failure is turned into ValueError, with the engine's text as the
            // message.
            bind::raise(PyExc_ValueError, result.error());
        }
        return std::move(*result);
    }>("_check_design", "lib, top, tech, progress",
       "check_design's engine call: `top` a CellId or name, `tech` a Technology or None (the library's).");
}

}  // namespace qel::python::ext
