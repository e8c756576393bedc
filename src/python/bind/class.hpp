#pragma once
// bind::Class<H>: declare a Python class that owns one H.
//
//   PyTypeObject* make_vertex_class() {
//       return bind::Class<geo::Vertex>("Vertex", "Represents a 2D point with integer coordinates.")
//           .constructor<[](int32_t x, int32_t y) { return geo::Vertex{x, y}; }>("x, y")
//           .getter<[](const geo::Vertex& v) { return v.x; }>("x")
//           .method<[](const geo::Vertex& v, int32_t d) { return v.x + d; }>("plus", "d", "Doc.")  // reader
//           .method<[](geo::Vertex& v, int32_t d) { v.x += d; }>("shift", "d")                    // writer
//           .static_method<[](int32_t x) { return geo::Vertex{x, x}; }>("diagonal", "x")
//           .property<get_fn, set_fn>("x", "value", "Doc.")  // (const H&) -> R and (H&, V)
//           .repr<[](const geo::Vertex& v) { return v.debug_string(); }>()
//           .build();   // also .str, .len, .getitem, .iter, .iter_self, .next, .slot
//   }
//
// Every callable is a captureless lambda (or a function with linkage) given
// as a template argument; see call.hpp for how its parameter types choose
// the conversions and the access taken. Parameter lists are written as the
// text signature shows them (signature.hpp). Docstrings start with the text
// signature line, "--" and an empty line, so inspect.signature works; the
// constructor's signature goes on the class docstring ("Vertex(x, y)").
// A call-shape error names a method "Class.name()" and the constructor
// "Class.__new__()".
//
// The built class is a heap type named "qel_zun._core.{name}": derived from
// object, no instance __dict__, no weak references, not subclassable
// (no Py_TPFLAGS_BASETYPE), and immutable where the interpreter supports it
// (class attributes such as enum members cannot be rebound). A class
// declared without constructor() raises TypeError "No constructor defined
// for {name}" when called. Equality, hashing and repr stay Python's
// defaults unless a slot() says otherwise.
//
// build() throws PythonError on failure; module initialisation turns that
// into a failed import. The method and property tables live for the whole
// process, as the single-phase module does.
#include <string>
#include <string_view>
#include <vector>

#include "bind/call.hpp"

namespace qel::python::bind {

// Shared, non-template part of the builder.
class ClassBuilder {
public:
    ClassBuilder(std::string name, std::string doc, int basicsize, destructor dealloc);

    // Add a raw type slot (Py_tp_repr, Py_tp_richcompare, Py_nb_int, ...).
    void add_slot(int slot, void* fn) { slots_.push_back({slot, fn}); }
    void add_method(const char* name, PyCFunction fn, int flags, std::string doc);
    void add_getset(const char* name, getter get, setter set, std::string doc);
    // The constructor: tp_new plus the signature line on the class doc.
    void set_new(newfunc fn, std::string_view params);
    // Qualified function names as call-shape errors quote them.
    std::string qualify(std::string_view member) const { return name_ + "." + std::string(member); }
    const std::string& name() const { return name_; }

    // Create the type; also used by Enum to add class attributes afterwards.
    PyTypeObject* build_type();

private:
    std::string name_;
    std::string doc_;
    std::string signature_;  // constructor parameters, if any
    bool has_new_ = false;
    int basicsize_;
    destructor dealloc_;
    std::vector<PyType_Slot> slots_;
    std::vector<PyMethodDef> methods_;
    std::vector<PyGetSetDef> getsets_;
};

// Put `value` into a built class's namespace (immutable classes included).
void add_class_attribute(PyTypeObject* type, const char* name, PyObject* value);

// Sequence indexing: a negative index counts from the end (the length is
// added once); anything outside [0, size) is IndexError "index out of range".
size_t checked_index(int64_t index, size_t size);

template <class H>
class Class {
public:
    Class(std::string name, std::string doc = {})
        : b_(std::move(name), std::move(doc), static_cast<int>(sizeof(Object<H>)), &dealloc<H>) {}

    // Constructor: F(params...) -> H.
    template <auto F>
    Class& constructor(std::string_view params) {
        static_assert(std::is_same_v<std::remove_cvref_t<typename Traits<F>::Ret>, H>, "a constructor returns H");
        set_signature<F>(Signature::parse(b_.qualify("__new__"), params, python_arity<F, false>()));
        b_.set_new(&construct<F>, params);
        return *this;
    }

    // Instance method: F(const H& / H&, params...) -> R.
    template <auto F>
    Class& method(const char* name, std::string_view params = {}, std::string_view doc = {}) {
        static_assert(std::is_same_v<typename SelfAccess<typename SplitSelf<typename Traits<F>::Args>::Self>::H, H>,
                      "a method's first parameter is the receiver (const H& or H&)");
        set_signature<F>(Signature::parse(b_.qualify(name), params, python_arity<F, true>()));
        b_.add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<F, true>)),
                      METH_FASTCALL | METH_KEYWORDS, text_signature_doc(name, params, doc, true));
        return *this;
    }

    // Static method: F(params...) -> R.
    template <auto F>
    Class& static_method(const char* name, std::string_view params = {}, std::string_view doc = {}) {
        set_signature<F>(Signature::parse(b_.qualify(name), params, python_arity<F, false>()));
        b_.add_method(name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<F, false>)),
                      METH_FASTCALL | METH_KEYWORDS | METH_STATIC, text_signature_doc(name, params, doc, false));
        return *this;
    }

    // Read-only attribute: Get(const H&) -> R.
    template <auto Get>
    Class& getter(const char* name, std::string_view doc = {}) {
        b_.add_getset(name, &property_get<Get>, nullptr, std::string(doc));
        return *this;
    }

    // Read-write attribute: Get(const H&) -> R, Set(H&, V); `param` names
    // the value in conversion errors ("argument 'on': ...").
    template <auto Get, auto Set>
    Class& property(const char* name, std::string_view param, std::string_view doc = {}) {
        set_signature<Set>(Signature::parse(b_.qualify(name), param, python_arity<Set, true>()));
        b_.add_getset(name, &property_get<Get>, &property_set<Set>, std::string(doc));
        return *this;
    }

    // Special methods (only where a class's behaviour calls for them).
    // __repr__ / __str__: F(const H&) -> std::string.
    template <auto F>
    Class& repr() {
        return slot(Py_tp_repr, reinterpret_cast<void*>(&unary<F>));
    }
    template <auto F>
    Class& str() {
        return slot(Py_tp_str, reinterpret_cast<void*>(&unary<F>));
    }
    // __len__: F(const H&) -> count.
    template <auto F>
    Class& len() {
        return slot(Py_mp_length, reinterpret_cast<void*>(&length<F>));
    }
    // __getitem__: F(const H&, K) -> R; `param` names the key in errors.
    // For "a negative index counts from the end" use checked_index().
    template <auto F>
    Class& getitem(std::string_view param = "idx") {
        set_signature<F>(Signature::parse(b_.qualify("__getitem__"), param, python_arity<F, true>()));
        return slot(Py_mp_subscript, reinterpret_cast<void*>(&subscript<F>));
    }
    // __iter__: F(const H&) -> a new iterator object (usually another bound
    // class), or iter_self() for an iterator class.
    template <auto F>
    Class& iter() {
        return slot(Py_tp_iter, reinterpret_cast<void*>(&unary<F>));
    }
    Class& iter_self() { return slot(Py_tp_iter, reinterpret_cast<void*>(&bind::iter_self)); }
    // __next__: F(H&) -> std::optional<R>; nullopt ends the iteration.
    template <auto F>
    Class& next() {
        return slot(Py_tp_iternext, reinterpret_cast<void*>(&iternext<F>));
    }

    // Any other type slot, e.g. slot(Py_nb_int, &my_int).
    Class& slot(int id, void* fn) {
        b_.add_slot(id, fn);
        return *this;
    }

    PyTypeObject* build() {
        PyTypeObject* t = b_.build_type();
        Type<H>::object = t;
        Type<H>::name = keep(b_.name());
        return t;
    }

    ClassBuilder& raw() { return b_; }

private:
    ClassBuilder b_;
};

}  // namespace qel::python::bind
