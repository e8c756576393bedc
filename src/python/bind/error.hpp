#pragma once
// Python errors inside C++ binding code, and the wall that keeps C++
// exceptions out of CPython.
//
// Binding code signals "a Python exception is set" by throwing PythonError
// (raise(), Ref::checked(), the converters). Every entry point CPython calls
// runs its body inside guard(), which turns whatever was thrown into a set
// Python exception and the entry point's error value:
//   PythonError          -> the exception already set
//   util::Interrupted    -> the exception the interruption poll's signal
//                           handler set (KeyboardInterrupt without one)
//   qel::InternalError   -> the module's internal-error class (derived from
//                           BaseException), message = the rendered diagnostic
//   std::bad_alloc       -> MemoryError
//   anything else        -> the internal-error class with what() / a fixed text
// so no C++ exception ever crosses into the interpreter.
//
// The internal-error class is qel_zun._core.InternalError by name, but it is
// not an attribute of _core (the module's contents are fixed); module
// initialisation publishes it as qel_zun.InternalError instead.
#include <string>
#include <string_view>

#include "bind/python.hpp"
#include "bind/ref.hpp"

namespace qel::python::bind {

// Thrown after a Python exception has been set.
struct PythonError {};

// Set `type` with `message` and throw PythonError.
[[noreturn]] void raise(PyObject* type, std::string_view message);
// Throw PythonError for the exception CPython has already set.
[[noreturn]] void raise_current();

// Convert the exception being handled (call only inside a catch block) into
// a set Python exception, as described above.
void translate_exception() noexcept;

template <class R, class F>
R guard(R on_error, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        translate_exception();
        return on_error;
    }
}

// The internal-error class; created once by module initialisation.
PyObject* internal_error_class();
Ref make_internal_error_class();
// A second module of the package raises the class _core made (the one
// published as qel_zun.InternalError) instead of making its own.
void adopt_internal_error_class(PyObject* cls);

// The short name of an object's type ("int", "Vertex"), as the conversion
// messages quote it, and of a class (its __name__).
std::string type_name(PyObject* obj);
std::string class_name(PyTypeObject* type);

// str(exc) of the exception currently set, which stays set.
std::string current_error_message();

// If a TypeError is set, replace it by TypeError("argument '{name}': " +
// original message) whose __cause__ is the original. Other errors are left.
void prefix_argument_error(std::string_view name) noexcept;

}  // namespace qel::python::bind
