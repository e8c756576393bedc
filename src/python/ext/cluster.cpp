// Checks on other processes: the tiled check's records (drc/tile_jobs) for
// an executor or a cluster that the package (qel_zun.cluster) drives.
//
// The engine plans and packs the tiles here, with the lock held (packing
// is a copy of the shapes), then hands the records to `run_jobs`, a Python
// callable (rules: bytes, jobs: list[bytes]) -> list[bytes] that submits
// check_tile_job per record and waits (Ctrl-C there cancels the futures and
// comes back as its exception). The result records are merged here into
// run_drc's findings in check_design's order.
//
// check_tile_job is what a worker runs. On a thread other than the one
// that imported the module (an executor's or a cluster worker's pool
// thread) it releases the lock while it checks, so several tiles run at
// once; on the importing thread it keeps it, where the engine's Ctrl-C
// poll needs it.
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bind/bind.hpp"
#include "drc/design_check.hpp"
#include "drc/tile_jobs.hpp"
#include "drc/tiled_check.hpp"
#include "ext/cell_arg.hpp"
#include "ext/check_args.hpp"
#include "ext/functions.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

#include "script_cell.hpp"
#include "signals.hpp"

namespace qel::python::ext {

namespace {

std::string_view bytes_view(PyObject* o, const char* what) {
    if (!PyBytes_Check(o)) bind::raise(PyExc_TypeError, std::string(what) + " must be bytes");
    return {PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o))};
}

bind::Ref to_bytes(std::string_view s) {
    return bind::Ref::checked(PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

// The findings of `cell` checked by run_jobs, sorted; PythonError when
// run_jobs raised or answered with something else than one bytes object
// per job.
rules::DrcResult check_remotely(const library::Cell& cell, const tech::Technology& tech,
                                             const drc::TileOptions& options, PyObject* run_jobs) {
    std::optional<std::vector<std::string>> jobs = drc::pack_tile_jobs(cell, tech, options);
    if (!jobs) {
        // Explicit fallback: a layer map another process cannot rebuild in
        // the same order is checked here, on this thread.
        std::expected<rules::DrcResult, std::string> here = drc::tiled_drc(cell, tech, {options.tile_size, 1});
        if (!here) {
            raise_if_signalled();
            bind::raise(PyExc_ValueError, here.error());
        }
        return std::move(*here);
    }
    bind::Ref list = bind::Ref::checked(PyList_New(static_cast<Py_ssize_t>(jobs->size())));
    for (size_t i = 0; i < jobs->size(); ++i) {
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), to_bytes((*jobs)[i]).release());
        std::string().swap((*jobs)[i]);  // the bytes object holds the record now
    }
    const bind::Ref rules = to_bytes(drc::pack_rules(tech));
    const bind::Ref answers = bind::Ref::checked(PyObject_CallFunctionObjArgs(run_jobs, rules.get(), list.get(), nullptr));
    const std::vector<bind::Ref> items = bind::sequence_items(answers.get());
    if (items.size() != jobs->size())
        bind::raise(PyExc_ValueError, "run_jobs must answer one result per job");
    std::vector<std::string_view> results;
    results.reserve(items.size());
    for (const bind::Ref& item : items) results.push_back(bytes_view(item.get(), "a tile result"));
    std::expected<rules::DrcResult, std::string> merged = drc::merge_tile_results(tech, results);
    if (!merged) bind::raise(PyExc_ValueError, merged.error());
    return std::move(*merged);
}

}  // namespace

PyMethodDef check_tile_job_function() {
    return bind::function<[](PyObject* rules, PyObject* job) {
        const std::string_view r = bytes_view(rules, "rules"), j = bytes_view(job, "job");
        std::expected<std::string, std::string> out;
        if (std::this_thread::get_id() == interrupt_poll_thread()) {
            out = drc::run_tile_job(r, j);
            if (!out) raise_if_signalled();
        } else {
            // The records are immutable bytes held by the caller's arguments.
            PyThreadState* saved = PyEval_SaveThread();
            try {
                out = drc::run_tile_job(r, j);
            } catch (...) {
                PyEval_RestoreThread(saved);
                throw;
            }
            PyEval_RestoreThread(saved);
        }
        if (!out) bind::raise(PyExc_ValueError, out.error());
        return to_bytes(*out);
    }>("check_tile_job", "rules, job",
       "Check one tile record of a distributed check_design: `rules` the technology's record, `job` the "
       "tile's; returns the record of the findings the tile owns. ValueError for a malformed record.");
}

PyMethodDef check_cell_remote_function() {
    return bind::function<[](const ScriptCell& cell, const std::optional<tech::Technology>& tech, uint32_t workers,
                             int64_t tile_size, PyObject* run_jobs) {
        const tech::Technology* rules = &rules_for_check(tech, cell.tech, "cell");
        return check_remotely(cell.cell, *rules, tile_options(workers, tile_size), run_jobs);
    }>("_check_cell_remote", "cell, tech, workers, tile_size, run_jobs",
       "check_design of a flat cell with its tiles checked by run_jobs(rules, jobs) -> results.");
}

PyMethodDef check_design_remote_function() {
    return bind::function<[](const library::Library& lib, const CellArg& top,
                             const std::optional<tech::Technology>& tech, uint32_t workers, int64_t tile_size,
                             PyObject* run_jobs) {
        const ids::CellId cid = resolve_cell(lib, top);
        const tech::Technology* rules = &rules_for_check(tech, lib.technology, "library");
        const drc::TileOptions options = tile_options(workers, tile_size);
        bool python_error = false;
        const drc::ContextCheck remote =
            [&](const library::Cell& context) -> std::expected<std::vector<rules::Violation>, std::string> {
            try {
                return std::move(check_remotely(context, *rules, options, run_jobs).violations);
            } catch (const bind::PythonError&) {
                python_error = true;  // raised again once the engine has unwound
                return std::unexpected(std::string(io::kInterruptedText));
            }
        };
        auto result = drc::check_design(lib, cid, *rules, {}, python_signals(), remote);
        if (python_error) throw bind::PythonError{};
        if (!result) {
            raise_if_signalled();
            bind::raise(PyExc_ValueError, result.error());
        }
        return std::move(*result);
    }>("_check_design_remote", "lib, top, tech, workers, tile_size, run_jobs",
       "check_design with the context cells' tiles checked by run_jobs(rules, jobs) -> results.");
}

}  // namespace qel::python::ext
