#pragma once
// Ctrl-C during long file reads and writes. The engine asks an
// io::Interrupt every so often; ours runs Python's pending signal handlers
// (PyErr_CheckSignals), and when one raised (KeyboardInterrupt, say) the
// engine stops and that exception becomes the call's result.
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
// check and the legalizer then answer Ctrl-C while they run. Python's
// signal handlers may run only with the interpreter lock held, so a point
// passed on a thread without it (the viewer's helper) never stops.
inline void install_interrupt_poll() {
    util::set_interrupt_poll([] { return PyGILState_Check() != 0 && PyErr_CheckSignals() != 0; });
}

}  // namespace qel::python
