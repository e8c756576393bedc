#pragma once
// The Python object that owns one C++ value, and the registry from C++ type
// to Python class.
//
// Every bound class wraps exactly one C++ "held" type H (geo::Vertex,
// geo::Shape, an enum, or a binding-side struct when a class holds more than
// one engine value). The instance layout is Object<H>: the object header,
// the reader/writer flag and the value itself, owned outright. Type<H>
// remembers the class once Class<H>::build() has made it; one H is bound to
// at most one Python class (wrap a distinct struct to bind a second one).
// Held types own engine values only, never Python references: the classes
// do not take part in garbage collection.
//
//   Ref obj = wrap(geo::Vertex{1, 2});        // new Python Vertex holding a copy
//   if (auto* o = exact<geo::Vertex>(p)) ...  // p is exactly a Vertex?
#include <new>
#include <string>
#include <utility>

#include "bind/borrow.hpp"
#include "bind/error.hpp"
#include "bind/ref.hpp"

namespace qel::python::bind {

template <class H>
struct Object {
    PyObject_HEAD
    BorrowFlag flag;
    H value;
};

template <class H>
struct Type {
    static inline PyTypeObject* object = nullptr;  // set by Class<H>::build()
    static inline const char* name = "?";          // Python class name, e.g. "Vertex"
};

// A second extension module of the package binds no classes of its own for
// the engine's values: it takes _core's class for H, so objects pass freely
// between the two (both are built from the same sources, hence the same
// Object<H> layout). `name` stays alive for the process.
template <class H>
void adopt_class(PyObject* module, const char* name) {
    Ref cls = Ref::checked(PyObject_GetAttrString(module, name));
    if (!PyType_Check(cls.get())) raise(PyExc_ImportError, std::string("not a class: ") + name);
    Type<H>::object = reinterpret_cast<PyTypeObject*>(cls.release());  // kept for the process
    Type<H>::name = name;
}

template <class H>
Object<H>* object_cast(PyObject* o) noexcept {
    return reinterpret_cast<Object<H>*>(o);
}

// The object as an Object<H> if its class is exactly H's class (the classes
// cannot be subclassed, so this is also the isinstance test), else nullptr.
template <class H>
Object<H>* exact(PyObject* o) noexcept {
    return Type<H>::object && Py_TYPE(o) == Type<H>::object ? object_cast<H>(o) : nullptr;
}

// TypeError "'{received type}' object cannot be converted to '{Class}'".
[[noreturn]] void raise_cannot_convert(PyObject* o, std::string_view target);

template <class H>
Object<H>& expect(PyObject* o) {
    if (Object<H>* obj = exact<H>(o)) return *obj;
    raise_cannot_convert(o, Type<H>::name);
}

// Allocate an instance of `type` (H's class) holding `value`.
template <class H>
Ref wrap_as(PyTypeObject* type, H&& value) {
    if (!type) raise(PyExc_SystemError, std::string("class not initialised: ") + Type<H>::name);
    Ref obj = Ref::checked(type->tp_alloc(type, 0));
    auto* o = object_cast<H>(obj.get());
    new (&o->flag) BorrowFlag();
    try {
        new (&o->value) H(std::move(value));
    } catch (...) {
        // The value never existed: free the memory without running ~H.
        PyObject* raw = obj.release();
        type->tp_free(raw);
        Py_DECREF(type);
        throw;
    }
    return obj;
}

// A new Python object of H's class holding `value` (moved in).
template <class H>
Ref wrap(H value) {
    return wrap_as<H>(Type<H>::object, std::move(value));
}

template <class H>
void dealloc(PyObject* self) noexcept {
    auto* o = object_cast<H>(self);
    o->value.~H();
    o->flag.~BorrowFlag();
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their class
}

}  // namespace qel::python::bind
