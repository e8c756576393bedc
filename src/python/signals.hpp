#pragma once
// Ctrl-C during long file reads and writes. The engine asks an
// io::Interrupt every so often; ours runs Python's pending signal handlers
// (PyErr_CheckSignals), and when one raised (KeyboardInterrupt, say) the
// engine stops and that exception becomes the call's result.
#include "bind/bind.hpp"
#include "io/interrupt.hpp"

namespace qel::python {

inline io::Interrupt python_signals() {
    return io::Interrupt([](void*) { return PyErr_CheckSignals() != 0; }, nullptr);
}

// Call when the engine failed: a signal handler's exception wins over the
// engine's error text.
inline void raise_if_signalled() {
    if (PyErr_Occurred()) throw bind::PythonError{};
}

}  // namespace qel::python
