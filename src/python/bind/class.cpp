/*
 * Builds Python heap types from members collected beforehand. Callers register entries through
 * add_method, add_getset, set_new or add_slot, then build_type copies those tables, appends the
 * sentinels and fixed slots, and passes a PyType_Spec to PyType_FromSpec. A class without set_new
 * gets a tp_new that raises TypeError. add_class_attribute patches an already built type, and
 * checked_index normalises sequence indices.
 */
#include "bind/class.hpp"

#include <cstring>

namespace qel::python::bind {

namespace {
// tp_new of classes without a constructor.
PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    const char* name = type->tp_name;
    // Only the part after the last dot is quoted, so "qel_zun._core.Vertex" appears as "Vertex" in
    // the error.
    if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
    PyErr_Format(PyExc_TypeError, "No constructor defined for %s", name);
    return nullptr;
}
}  // namespace

ClassBuilder::ClassBuilder(std::string name, std::string doc, int basicsize, destructor dealloc)
    : name_(std::move(name)), doc_(std::move(doc)), basicsize_(basicsize), dealloc_(dealloc) {}

void ClassBuilder::add_method(const char* name, PyCFunction fn, int flags, std::string doc) {
    methods_.push_back({name, fn, flags, keep(std::move(doc))});
}

void ClassBuilder::add_getset(const char* name, getter get, setter set, std::string doc) {
    // An empty doc is stored as nullptr, so the attribute has no docstring rather than an empty
    // one.
    getsets_.push_back({name, get, set, doc.empty() ? nullptr : keep(std::move(doc)), nullptr});
}

void ClassBuilder::set_new(newfunc fn, std::string_view params) {
    has_new_ = true;
    signature_ = std::string(params);
    // Added to slots_, so build_type sees has_new_ and skips the no_constructor fallback.
    slots_.push_back({Py_tp_new, reinterpret_cast<void*>(fn)});
}

PyTypeObject* ClassBuilder::build_type() {
    // The tables must outlive the type: copy them into process-lifetime storage.
    auto* methods = new std::vector<PyMethodDef>(methods_);
    // CPython reads these tables until an all-null entry, so each copy ends with one.
    methods->push_back({nullptr, nullptr, 0, nullptr});
    auto* getsets = new std::vector<PyGetSetDef>(getsets_);
    getsets->push_back({nullptr, nullptr, nullptr, nullptr, nullptr});

    std::vector<PyType_Slot> slots = slots_;
    if (!has_new_) slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor)});
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc_)});
    slots.push_back({Py_tp_methods, methods->data()});
    slots.push_back({Py_tp_getset, getsets->data()});
    // Only with a constructor does the class docstring gain the signature line built from
    // signature_.
    std::string doc = has_new_ ? text_signature_doc(name_, signature_, doc_, false) : doc_;
    if (!doc.empty()) slots.push_back({Py_tp_doc, const_cast<char*>(keep(std::move(doc)))});
    slots.push_back({0, nullptr});

    unsigned int flags = Py_TPFLAGS_DEFAULT;
#ifdef Py_TPFLAGS_IMMUTABLETYPE
    flags |= Py_TPFLAGS_IMMUTABLETYPE;
#endif
    auto* spec = new PyType_Spec{keep("qel_zun._core." + name_), basicsize_, 0, flags, nullptr};
    // The slot array also has to stay alive after this function returns, so it is heap-allocated
    // as well.
    spec->slots = (new std::vector<PyType_Slot>(std::move(slots)))->data();
    PyObject* type = PyType_FromSpec(spec);
    if (!type) raise_current();
    return reinterpret_cast<PyTypeObject*>(type);
}

void add_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
    // Immutable classes refuse setattr, so write the namespace directly and
    // tell the type system that it changed.
    if (PyDict_SetItemString(type->tp_dict, name, value) < 0) raise_current();
    PyType_Modified(type);
}

size_t checked_index(int64_t index, size_t size) {
    const int64_t n = static_cast<int64_t>(size);
    // The length is added once: with size 3, -1 becomes 2, while -4 becomes -1 and raises
    // IndexError.
    if (index < 0) index += n;
    if (index < 0 || index >= n) raise(PyExc_IndexError, "index out of range");
    return static_cast<size_t>(index);
}

}  // namespace qel::python::bind
