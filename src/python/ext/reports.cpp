// DRC results as files other tools read: KLayout's report database and
// JSON, geometry in micrometres (DBU / dbu_per_um). The keyword-only Python
// face of write_lyrdb (and read_lyrdb) is python/qel_zun/reports.py.
#include <cstdint>
#include <string>

#include "bind/bind.hpp"
#include "ext/functions.hpp"
#include "io/replace_file.hpp"
#include "io/report/drc_report_files.hpp"
#include "rules/drc_result.hpp"
#include "signals.hpp"

namespace qel::python::ext {

namespace {

// The micrometre figures in both reports are computed as DBU / dbu_per_um, so a zero scale is
// refused with ValueError before any report text is built.
void check_scale(uint32_t dbu_per_um) {
    if (dbu_per_um == 0) bind::raise(PyExc_ValueError, "dbu_per_um must be positive");
}

}  // namespace

PyMethodDef drc_to_json_function() {
    return bind::function<[](const rules::DrcResult& result, uint32_t dbu_per_um) {
        check_scale(dbu_per_um);
        // With the default scale of 1000, a point at (1500, -250) DBU is reported as (1.5, -0.25)
        // um; its DBU figures are written unchanged.
        return io::report::violations_json(result, dbu_per_um);
    }>("drc_to_json", "result, dbu_per_um=1000",
       "The violations as a JSON array, one record per violation in order: rule, kind, severity, cell, layer, "
       "other_layer, message, actual/deficit/required values in DBU and the geometry (type point, edge or "
       "region) in DBU and in um (DBU / dbu_per_um).");
}

PyMethodDef write_lyrdb_file_function() {
    return bind::function<[](const rules::DrcResult& result, bind::FsPath path, std::string cell_name,
                             uint32_t dbu_per_um) {
        // The scale is checked before the text is built and before the file is touched, so a zero
        // scale leaves any existing file as it was.
        check_scale(dbu_per_um);
        // The whole database is built in memory first and handed to replace_file in one piece.
        const std::string text = io::report::lyrdb_text(result, cell_name, dbu_per_um);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        auto written = io::replace_file(path.bytes, {bytes, text.size()}, python_signals());
        if (!written) {
            // A pending Ctrl-C gets the first chance to raise, so a write that was stopped
            // surfaces as the interrupt and not as an OSError.
            raise_if_signalled();
            // This shadows the report text, which is no longer needed; the reason may quote a path
            // whose bytes are not UTF-8, hence the "replace" decoding below.
            const std::string text = "could not write the report database: " + written.error().reason;
            bind::Ref message = bind::Ref::checked(
                PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
            PyErr_SetObject(PyExc_OSError, message.get());
            // The throw only unwinds to the binding; the exception Python sees is the OSError set
            // just above.
            throw bind::PythonError{};
        }
    }>("write_lyrdb_file", "result, path, cell_name, dbu_per_um",
       "Writes `result` as a KLayout report database (replacing the file whole). Use qel_zun.write_lyrdb.");
}

}  // namespace qel::python::ext
