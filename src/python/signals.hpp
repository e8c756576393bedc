#pragma once
// Ctrl-C during long file reads and writes. The engine asks an
// io::Interrupt every so often; ours runs Python's pending signal handlers
// (PyErr_CheckSignals), and when one raised (KeyboardInterrupt, say) the
// engine stops and that exception becomes the call's result.
#include <thread>

#include "bind/bind.hpp"
#include "io/interrupt.hpp"
#include "util/interruption.hpp"

namespace qel::python {

inline io::Interrupt python_signals() {
    return io::Interrupt([](void*) { return PyErr_CheckSignals() != 0; }, nullptr);
}

// Call when the engine failed: a signal handler's exception wins over the
// engine's error text.
inline void raise_if_signalled() {
    if (PyErr_Occurred()) throw bind::PythonError{};
}

// The engine's process-wide interruption poll (util/interruption.hpp), set
// by each extension module's initialisation: the DRC checks, the insertion
// check and the legalizer then answer Ctrl-C while they run. Python runs
// signal handlers only on its main thread with the interpreter lock held,
// so the poll asks only on the thread that imported the module (the main
// thread, where every call that keeps the lock runs its engine work);
// worker threads (the tiled checks, the viewer's helper) never ask here.
// (PyGILState_Check cannot decide this: it answers 1 on every thread once
// a subinterpreter exists.)
inline std::thread::id& interrupt_poll_thread() {
    static std::thread::id id;
    return id;
}

inline void install_interrupt_poll() {
    interrupt_poll_thread() = std::this_thread::get_id();
    util::set_interrupt_poll(
        [] { return std::this_thread::get_id() == interrupt_poll_thread() && PyErr_CheckSignals() != 0; });
}

}  // namespace qel::python
