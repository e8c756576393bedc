#pragma once
// bind::Enum<E>: a class whose objects hold one value of the C++ enum E.
//
//   PyTypeObject* make_end_style_class() {
//       return bind::Enum<geo::EndStyle>("EndStyle", {{"Butt", geo::EndStyle::Butt},
//                                                     {"Round", geo::EndStyle::Round},
//                                                     {"Square", geo::EndStyle::Square}})
//           .build();
//   }
//
// Behaviour of the class:
// - the members are class attributes, created once with the class
//   (EndStyle.Butt is EndStyle.Butt);
// - int(member) is the underlying value of E (the ordinal);
// - repr and str are "{Class}.{member}", e.g. "EndStyle.Square";
// - == and != compare with a member of the same class or with an int (by
//   ordinal); anything else, and <, <=, >, >=, give NotImplemented;
// - members are unhashable; calling the class raises "No constructor
//   defined for {Class}".
// Parameters of type E accept exactly the class's objects (convert.hpp);
// results of type E are new objects (a getter does not hand out the class
// attribute itself).
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/class.hpp"

namespace qel::python::bind {

template <class E>
class Enum {
    static_assert(std::is_enum_v<E>);

public:
    Enum(std::string name, std::initializer_list<std::pair<const char*, E>> members, std::string doc = {})
        : cls_(std::move(name), std::move(doc)), members_(members) {
        cls_.slot(Py_tp_repr, reinterpret_cast<void*>(&repr))
            .slot(Py_tp_str, reinterpret_cast<void*>(&repr))
            .slot(Py_tp_richcompare, reinterpret_cast<void*>(&richcompare))
            .slot(Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented))
            .slot(Py_nb_int, reinterpret_cast<void*>(&to_int));
    }

    PyTypeObject* build() {
        names() = members_;
        PyTypeObject* t = cls_.build();
        for (const auto& [member, value] : members_) add_class_attribute(t, member, wrap<E>(value).get());
        return t;
    }

private:
    using Underlying = std::underlying_type_t<E>;

    static std::vector<std::pair<const char*, E>>& names() {
        static std::vector<std::pair<const char*, E>> n;
        return n;
    }

    static E value_of(PyObject* self) { return object_cast<E>(self)->value; }

    static PyObject* repr(PyObject* self) noexcept {
        return guard<PyObject*>(nullptr, [&] {
            std::string s = Type<E>::name;
            s += '.';
            for (const auto& [member, value] : names())
                if (value == value_of(self)) s += member;
            return to_python(s).release();
        });
    }

    static PyObject* to_int(PyObject* self) noexcept {
        return PyLong_FromLongLong(static_cast<long long>(static_cast<Underlying>(value_of(self))));
    }

    static PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
        if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
        const long long mine = static_cast<long long>(static_cast<Underlying>(value_of(self)));
        bool equal = false;
        if (Py_TYPE(other) == Py_TYPE(self)) {
            equal = value_of(other) == value_of(self);
        } else if (PyLong_Check(other)) {
            int overflow = 0;
            long long theirs = PyLong_AsLongLongAndOverflow(other, &overflow);
            if (theirs == -1 && PyErr_Occurred()) return nullptr;
            equal = overflow == 0 && theirs == mine;
        } else {
            Py_RETURN_NOTIMPLEMENTED;
        }
        return PyBool_FromLong((op == Py_EQ) == equal);
    }

    Class<E> cls_;
    std::vector<std::pair<const char*, E>> members_;
};

}  // namespace qel::python::bind
