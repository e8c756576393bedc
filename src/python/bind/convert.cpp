#include "bind/convert.hpp"

#include <algorithm>
#include <cstring>

namespace qel::python::bind {

void raise_cannot_convert(PyObject* o, std::string_view target) {
    std::string m = "'";
    m += type_name(o);
    m += "' object cannot be converted to '";
    m += target;
    m += "'";
    raise(PyExc_TypeError, m);
}

namespace {
[[noreturn]] void raise_out_of_range() {
    raise(PyExc_OverflowError, "out of range integral type conversion attempted");
}
}  // namespace

long long to_signed(PyObject* o, long long lo, long long hi) {
    // PyNumber_Index gives the "cannot be interpreted as an integer" TypeError.
    Ref index = Ref::checked(PyNumber_Index(o));
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (v == -1 && PyErr_Occurred()) raise_current();
    if (overflow != 0 || v < lo || v > hi) raise_out_of_range();
    return v;
}

unsigned long long to_unsigned(PyObject* o, unsigned long long hi) {
    Ref index = Ref::checked(PyNumber_Index(o));
    int overflow = 0;
    long long small = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (small == -1 && PyErr_Occurred()) raise_current();
    if (overflow < 0 || (overflow == 0 && small < 0)) raise_out_of_range();
    unsigned long long v = 0;
    if (overflow == 0) {
        v = static_cast<unsigned long long>(small);
    } else {
        v = PyLong_AsUnsignedLongLong(index.get());
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();
            raise_out_of_range();
        }
    }
    if (v > hi) raise_out_of_range();
    return v;
}

double to_double(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) raise_current();
    return v;
}

bool to_bool(PyObject* o) {
    if (o == Py_True) return true;
    if (o == Py_False) return false;
    // numpy's boolean scalar ("numpy.bool" since numpy 2, "numpy.bool_"
    // before), recognised by name so that numpy is never imported here.
    const char* t = Py_TYPE(o)->tp_name;
    if (std::strcmp(t, "numpy.bool") == 0 || std::strcmp(t, "numpy.bool_") == 0) {
        int truth = PyObject_IsTrue(o);
        if (truth < 0) raise_current();
        return truth != 0;
    }
    raise_cannot_convert(o, "bool");
}

std::string to_string(PyObject* o) {
    if (!PyUnicode_Check(o)) raise_cannot_convert(o, "str");
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(o, &n);
    if (!u) raise_current();
    return std::string(u, static_cast<size_t>(n));
}

std::string to_fs_bytes(PyObject* o) {
    if (!PyUnicode_Check(o)) raise_cannot_convert(o, "str");
    // The file-system encoding with surrogateescape: a name that is not
    // valid UTF-8 reaches Python as lone surrogates and goes back as its bytes.
    Ref encoded = Ref::checked(PyUnicode_EncodeFSDefault(o));
    return std::string(PyBytes_AS_STRING(encoded.get()), static_cast<size_t>(PyBytes_GET_SIZE(encoded.get())));
}

std::vector<Ref> sequence_items(PyObject* o) {
    if (PyUnicode_Check(o)) raise(PyExc_TypeError, "a 'str' cannot be taken as a sequence of items");
    if (!PySequence_Check(o)) raise_cannot_convert(o, "Sequence");
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) raise_current();
    std::vector<Ref> items;
    // A user-defined __len__ may claim anything; grow as items really come.
    items.reserve(static_cast<size_t>(std::min<Py_ssize_t>(n, 1 << 16)));
    for (Py_ssize_t i = 0; i < n; ++i) items.push_back(Ref::checked(PySequence_GetItem(o, i)));
    return items;
}

}  // namespace qel::python::bind
