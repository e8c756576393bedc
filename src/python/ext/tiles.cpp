// Checks on all cores: the tiled check of a flat cell and of a hierarchy's
// context cells (drc/tiled_check), run with the interpreter lock released.
//
// The engine works on the caller's objects under their reader access (taken
// by the call machinery for the whole call), so a script thread that tries
// to change the cell or library meanwhile gets RuntimeError at once. The
// engine runs on a thread of its own (plus the pool it starts); this thread
// waits without the lock and takes it briefly every 50 ms to run signal
// handlers (Ctrl-C sets the run's stop flag, so the check ends within a
// tile) and to report progress. Engine warnings raised meanwhile are kept
// and handed on once the lock is back.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bind/bind.hpp"
#include "drc/design_check.hpp"
#include "drc/tiled_check.hpp"
#include "util/interruption.hpp"
#include "ext/cell_arg.hpp"
#include "ext/functions.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"
#include "util/warning_sink.hpp"

#include "script_cell.hpp"

namespace qel::python::ext {

namespace {

using Outcome = std::expected<rules::DrcResult, std::string>;

// Calls progress(done, total); false when it raised (the error is set).
bool report(PyObject* progress, const drc::TileRun& run) {
    if (progress == Py_None) return true;
    bind::Ref r = bind::Ref::steal(PyObject_CallFunction(progress, "nn", static_cast<Py_ssize_t>(run.done.load()),
                                                         static_cast<Py_ssize_t>(run.total.load())));
    return static_cast<bool>(r);
}

// Runs `work` (pure engine code) on a thread of its own with the
// interpreter lock released; see the file comment.
template <class Work>
rules::DrcResult run_released(drc::TileRun& run, PyObject* progress, Work work) {
    std::mutex lock;
    std::condition_variable cv;
    bool finished = false;
    std::optional<Outcome> out;
    std::exception_ptr failure;
    std::mutex warnings_lock;
    std::vector<std::string> warnings;
    bool python_error = false;
    {
        util::ScopedWarningSink keep([&](std::string_view line) {
            const std::lock_guard guard(warnings_lock);
            warnings.emplace_back(line);
        });
        std::thread worker;
        PyThreadState* saved = PyEval_SaveThread();
        try {
            worker = std::thread([&] {
                try {
                    // The engine's interruption points on this thread stop
                    // once the run is stopped (Ctrl-C seen below).
                    const util::ScopedStopFlag watch(&run.stop);
                    out.emplace(work());
                } catch (...) {
                    failure = std::current_exception();
                }
                {
                    const std::lock_guard guard(lock);
                    finished = true;
                }
                cv.notify_all();
            });
        } catch (...) {  // no thread could be started: work here, as one more check
            PyEval_RestoreThread(saved);
            throw;
        }
        size_t shown = static_cast<size_t>(-1);
        std::unique_lock wait(lock);
        while (!finished) {
            cv.wait_for(wait, std::chrono::milliseconds(50));
            if (finished) break;
            wait.unlock();
            PyEval_RestoreThread(saved);
            if (!python_error && PyErr_CheckSignals() != 0) python_error = true;
            if (!python_error && run.done.load() != shown) {
                shown = run.done.load();
                python_error = !report(progress, run);
            }
            if (python_error) run.stop = true;
            saved = PyEval_SaveThread();
            wait.lock();
        }
        wait.unlock();
        worker.join();
        PyEval_RestoreThread(saved);
    }
    // Back under the lock, with the host's sink in place again.
    for (const std::string& line : warnings) util::warn(line);
    if (failure) std::rethrow_exception(failure);
    if (python_error) throw bind::PythonError{};
    if (!report(progress, run)) throw bind::PythonError{};
    if (!*out) bind::raise(PyExc_ValueError, out->error());
    return std::move(**out);
}

drc::TileOptions tile_options(uint32_t threads, int64_t tile_size) {
    if (threads == 0) bind::raise(PyExc_ValueError, "threads must be at least 1");
    if (tile_size < 0) bind::raise(PyExc_ValueError, "tile_size must not be negative");
    return {tile_size, threads};
}

}  // namespace

PyMethodDef check_cell_tiled_function() {
    return bind::function<[](const ScriptCell& cell, const std::optional<tech::Technology>& tech, uint32_t threads,
                             int64_t tile_size, PyObject* progress) {
        const tech::Technology* rules = tech ? &*tech : (cell.tech ? &*cell.tech : nullptr);
        if (!rules) bind::raise(PyExc_ValueError, "check_design needs a technology: the cell has none");
        const drc::TileOptions options = tile_options(threads, tile_size);
        drc::TileRun run;
        return run_released(run, progress, [&] { return drc::tiled_drc(cell.cell, *rules, options, &run); });
    }>("_check_cell_tiled", "cell, tech, threads, tile_size, progress",
       "check_design of a flat cell: run_drc's findings, sorted, checked in tiles on `threads` threads "
       "(`tile_size` 0: chosen); `tech` None: the cell's; `progress` None or a callable(done, total).");
}

PyMethodDef check_design_tiled_function() {
    return bind::function<[](const library::Library& lib, const CellArg& top,
                             const std::optional<tech::Technology>& tech, uint32_t threads, int64_t tile_size,
                             PyObject* progress) {
        const ids::CellId cid = resolve_cell(lib, top);
        const tech::Technology* rules = tech ? &*tech : (lib.technology ? &*lib.technology : nullptr);
        if (!rules) bind::raise(PyExc_ValueError, "check_design needs a technology: the library has none");
        const drc::TileOptions options = tile_options(threads, tile_size);
        drc::TileRun run;
        const io::Interrupt stop([](void* r) { return static_cast<drc::TileRun*>(r)->stop.load(); }, &run);
        const drc::ContextCheck tiled =
            [&](const library::Cell& context) -> std::expected<std::vector<rules::Violation>, std::string> {
            Outcome checked = drc::tiled_drc(context, *rules, options, &run);
            if (!checked) return std::unexpected(std::move(checked.error()));
            return std::move(checked->violations);
        };
        return run_released(run, progress, [&] { return drc::check_design(lib, cid, *rules, {}, stop, tiled); });
    }>("_check_design_tiled", "lib, top, tech, threads, tile_size, progress",
       "check_design with the context cells checked in tiles on `threads` threads; `progress` None or a "
       "callable(done, total) over the tiles.");
}

}  // namespace qel::python::ext
