#pragma once
// Long engine work run with the interpreter lock released: the tiled checks
// (ext/tiles.cpp) and the GDS reads and writes with progress (ext/gds_files.cpp).
//
// The engine works on the caller's objects under their reader access (taken
// by the call machinery for the whole call), so a script thread that tries
// to change them meanwhile gets RuntimeError at once. The work runs on a
// thread of its own; the calling thread waits without the lock and takes it
// briefly every 50 ms to run signal handlers (Ctrl-C, or an exception from
// the progress callable, sets the run's stop flag, which the work watches)
// and to call progress(done, total) when `done` moved. Engine warnings
// raised meanwhile are kept and handed on once the lock is back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bind/bind.hpp"
#include "util/interruption.hpp"
#include "util/warning_sink.hpp"

namespace qel::python::ext {

// What the work shares with the waiting thread: how far it is, and the flag
// that asks it to stop.
struct RunCounters {
    const std::atomic<std::size_t>* done;
    const std::atomic<std::size_t>* total;
    std::atomic<bool>* stop;
};

// Calls progress(done, total) unless progress is None; false when it raised
// (the error is set).
inline bool report_progress(PyObject* progress, const RunCounters& run) {
    if (progress == Py_None) return true;
    bind::Ref r = bind::Ref::steal(PyObject_CallFunction(progress, "nn", static_cast<Py_ssize_t>(run.done->load()),
                                                         static_cast<Py_ssize_t>(run.total->load())));
    return static_cast<bool>(r);
}

// Runs `work` (pure engine code that touches no Python object) as described
// above and returns what it returned. An exception of the work is rethrown
// here; a signal handler's or the callable's exception is raised instead of
// the result (the work stopped early then). The callable is called a last
// time once the work is done.
template <class Work>
auto run_released(RunCounters run, PyObject* progress, Work work) -> decltype(work()) {
    using Result = decltype(work());
    std::mutex lock;
    std::condition_variable cv;
    bool finished = false;
    std::optional<Result> out;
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
                    const util::ScopedStopFlag watch(run.stop);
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
        } catch (...) {  // no thread could be started
            PyEval_RestoreThread(saved);
            throw;
        }
        std::size_t shown = static_cast<std::size_t>(-1);
        std::unique_lock wait(lock);
        while (!finished) {
            cv.wait_for(wait, std::chrono::milliseconds(50));
            if (finished) break;
            wait.unlock();
            PyEval_RestoreThread(saved);
            if (!python_error && PyErr_CheckSignals() != 0) python_error = true;
            if (!python_error && run.done->load() != shown) {
                shown = run.done->load();
                python_error = !report_progress(progress, run);
            }
            if (python_error) run.stop->store(true);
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
    if (!report_progress(progress, run)) throw bind::PythonError{};
    return std::move(*out);
}

}  // namespace qel::python::ext
