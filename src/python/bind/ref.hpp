#pragma once
// bind::Ref: an owned reference to a Python object (RAII, in the manner of
// kiwisolver's cppy::ptr). Whoever holds a Ref owns one reference; it is
// released when the Ref dies, so early returns and exceptions leak nothing
// and no code needs a cleanup ladder.
//
//   Ref r = Ref::steal(PyLong_FromLong(1));   // adopt a new reference
//   Ref b = Ref::borrow(obj);                 // take an extra reference
//   Ref n = Ref::checked(PyList_New(0));      // adopt, throw PythonError on NULL
//   return r.release();                       // hand the reference to CPython
#include <utility>

#include "bind/python.hpp"

namespace qel::python::bind {

class Ref {
public:
    Ref() noexcept = default;
    ~Ref() { Py_XDECREF(p_); }

    // Adopt a reference the caller already owns (a "new reference").
    static Ref steal(PyObject* p) noexcept { return Ref(p); }
    // Add a reference to a borrowed pointer.
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }
    // Adopt a new reference from a C-API call; NULL means a Python error is
    // set, which becomes a thrown PythonError (see error.hpp).
    static Ref checked(PyObject* p);

    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    PyObject* get() const noexcept { return p_; }
    // Give up ownership (the caller now owns the reference).
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

}  // namespace qel::python::bind
