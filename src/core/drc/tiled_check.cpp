/*
 * Runs run_drc over the plan's tiles and merges the findings: workers pull tile indexes from a
 * shared atomic counter, each tile keeps only the findings anchored in its core, and the per-tile
 * lists are joined and sorted. The TileRun counters report progress, and its stop flag ends every
 * worker's loop after its current tile.
 */
#include "drc/tiled_check.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "drc/design_check.hpp"
#include "io/interrupt.hpp"
#include "util/interruption.hpp"

namespace qel::drc {

using rules::Violation;

std::expected<rules::DrcResult, std::string> tiled_drc(const library::Cell& cell, const tech::Technology& tech,
                                                       const TileOptions& options, TileRun* run) {
    TileRun local;
    // Without a caller's TileRun the counters and stop flag live in a local one, so the code below
    // never tests for null.
    TileRun& state = run ? *run : local;
    const TilePlan plan(cell, tech, options);

    // The explicit fallbacks of the plan: one piece, on this thread.
    if (plan.whole()) {
        state.total += 1;
        rules::DrcResult result = checks::run_drc(cell, tech);
        sort_violations(result.violations, tech);
        state.done += 1;
        return result;
    }
    const std::vector<TileCore>& cores = plan.cores();
    state.total += cores.size();

    // One tile: its clusters, their shapes in the cell's order, run_drc, the
    // findings it owns.
    const auto check_tile = [&](size_t t) {
        std::vector<Violation> owned;
        const std::vector<uint32_t> shapes = plan.tile_shapes(t);
        if (shapes.empty()) return owned;
        for (Violation& v : checks::run_drc(plan.tile_cell(shapes), tech).violations)
            if (cores[t].owns(finding_anchor(v.location.geometry))) owned.push_back(std::move(v));
        return owned;
    };

    std::vector<std::vector<Violation>> found(cores.size());
    std::atomic<size_t> next{0}, finished{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto work = [&] {
        try {
            // Checks stop inside a tile, too, once the run is stopped.
            const util::ScopedStopFlag watch(&state.stop);
            // next++ hands each index to exactly one worker, so found[t] is written without a
            // lock; a worker that draws an index past the end simply leaves the loop.
            for (size_t t; !state.stop && (t = next++) < cores.size();) {
                found[t] = check_tile(t);
                ++finished;
                ++state.done;
            }
        } catch (const util::Interrupted&) {
            state.stop = true;  // stopped inside a tile: the run ends "interrupted"
        } catch (...) {
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
            state.stop = true;
        }
    };
    const unsigned threads = std::max(1u, options.threads);
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        // The calling thread is itself a worker, so count - 1 threads are spawned: 8 threads over
        // 3 tiles spawn 2 and run the third worker here.
        const unsigned count = static_cast<unsigned>(std::min<size_t>(threads, cores.size()));
        for (unsigned i = 0; i + 1 < count; ++i) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
    }
    // A failure is rethrown before the interruption test, so it wins over the "interrupted" result
    // it also caused.
    if (failure) std::rethrow_exception(failure);
    // Fewer finished tiles means stop was set, by the caller or by an interrupt inside a tile.
    if (finished < cores.size()) return std::unexpected(io::kInterruptedText);

    rules::DrcResult result;
    // Reached only when the plan is not whole, which implies reproducible(), so frame() exists;
    // the skipped list comes from one run on that shapeless frame with the cell's layer map.
    result.skipped = checks::run_drc(plan.frame(), tech).skipped;
    size_t total = 0;
    for (const auto& f : found) total += f.size();
    result.violations.reserve(total);
    for (auto& f : found)
        for (Violation& v : f) result.violations.push_back(std::move(v));
    sort_violations(result.violations, tech);
    return result;
}

}  // namespace qel::drc
