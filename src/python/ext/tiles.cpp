// Checks on all cores: the tiled check of a flat cell and of a hierarchy's
// context cells (drc/tiled_check), run with the interpreter lock released
// (ext/released_run.hpp): the engine runs on a thread of its own (plus the
// pool it starts); Ctrl-C sets the run's stop flag, so the check ends within
// a tile.
#include <optional>
#include <string>

#include "bind/bind.hpp"
#include "drc/design_check.hpp"
#include "drc/tiled_check.hpp"
#include "util/interruption.hpp"
#include "ext/cell_arg.hpp"
#include "ext/check_args.hpp"
#include "ext/functions.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

#include "ext/released_run.hpp"
#include "script_cell.hpp"

namespace qel::python::ext {

namespace {

using Outcome = std::expected<rules::DrcResult, std::string>;

// The engine reports failures as text, which becomes a ValueError here; on success the result is
// moved out without a copy.
rules::DrcResult checked(Outcome out) {
    if (!out) bind::raise(PyExc_ValueError, out.error());
    return std::move(*out);
}

}  // namespace

PyMethodDef check_cell_tiled_function() {
    return bind::function<[](const ScriptCell& cell, const std::optional<tech::Technology>& tech, uint32_t threads,
                             int64_t tile_size, PyObject* progress) {
        // The chosen technology is held by pointer, so the lambda below, which runs with the lock
        // released, refers to that same object.
        const tech::Technology* rules = &rules_for_check(tech, cell.tech, "cell");
        const drc::TileOptions options = tile_options(threads, tile_size);
        // run holds the done and total counters that the progress callable is fed, and the stop
        // flag that Ctrl-C sets; the engine and run_released share it by address.
        drc::TileRun run;
        // The lambda captures by reference; run, rules and options outlive it because run_released
        // returns before this function does.
        return checked(run_released({&run.done, &run.total, &run.stop}, progress,
                                    [&] { return drc::tiled_drc(cell.cell, *rules, options, &run); }));
    }>("_check_cell_tiled", "cell, tech, threads, tile_size, progress",
       "check_design of a flat cell: run_drc's findings, sorted, checked in tiles on `threads` threads "
       "(`tile_size` 0: chosen); `tech` None: the cell's; `progress` None or a callable(done, total).");
}

PyMethodDef check_design_tiled_function() {
    return bind::function<[](const library::Library& lib, const CellArg& top,
                             const std::optional<tech::Technology>& tech, uint32_t threads, int64_t tile_size,
                             PyObject* progress) {
        // The cell and its rules are resolved while the interpreter lock is still held, so a bad
        // argument raises before any thread starts.
        const ids::CellId cid = resolve_cell(lib, top);
        const tech::Technology* rules = &rules_for_check(tech, lib.technology, "library");
        const drc::TileOptions options = tile_options(threads, tile_size);
        drc::TileRun run;
        // The non-design steps of check_design see the same stop flag through this Interrupt, so
        // one Ctrl-C stops both those steps and the tiles.
        const io::Interrupt stop([](void* r) { return static_cast<drc::TileRun*>(r)->stop.load(); }, &run);
        // Each context cell is checked in tiles with the shared run, and only the violations are
        // handed back to check_design; the rest of that cell's result is dropped.
        const drc::ContextCheck tiled =
            [&](const library::Cell& context) -> std::expected<std::vector<rules::Violation>, std::string> {
            Outcome checked = drc::tiled_drc(context, *rules, options, &run);
            if (!checked) return std::unexpected(std::move(checked.error()));
            return std::move(checked->violations);
        };
        // The empty braces pass check_design's options argument default-constructed.
        return checked(run_released({&run.done, &run.total, &run.stop}, progress,
                                    [&] { return drc::check_design(lib, cid, *rules, {}, stop, tiled); }));
    }>("_check_design_tiled", "lib, top, tech, threads, tile_size, progress",
       "check_design with the context cells checked in tiles on `threads` threads; `progress` None or a "
       "callable(done, total) over the tiles.");
}

}  // namespace qel::python::ext
