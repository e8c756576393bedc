#pragma once
// Argument conversion (Python -> C++) and result conversion (C++ -> Python),
// chosen by the C++ parameter and return types of the bound function.
//
// Parameters (From<P>):
//   int32_t, int64_t, uint16_t, uint32_t, uint64_t
//                   ints and objects with __index__; a float (or any other
//                   non-integer) is TypeError "'float' object cannot be
//                   interpreted as an integer"; out of range is OverflowError
//                   "out of range integral type conversion attempted"
//   double          float, int, or anything with __float__/__index__
//   bool            only True/False (and numpy's bool scalar, recognised by
//                   its type name, so numpy is never imported)
//   std::string     only str (UTF-8)
//   FsPath          only str, encoded as Python encodes file names
//                   (os.fsencode), so any name os.listdir gives opens
//   std::vector<T>  any sequence except str; every element converted as T
//   std::optional<T> None -> nullopt, otherwise converted as T
//   H               a bound class, exactly that class: the value is copied
//                   (under a momentary reader access)
//   const H&        a bound class, exactly that class, under reader access
//                   held until the call returns (no copy)
//   H&              the same under writer access (the function may change it)
//   Union<Tag, A, B> first kind that converts (union.hpp)
//   ReadInner<H>    a bound class H, or any object whose attribute `_inner`
//                   is one (the package's Python wrapper classes keep the
//                   engine object there); reader access held for the call
//   PyObject*       the borrowed object itself, unconverted
// A failed conversion throws PythonError; the call machinery then prefixes
// TypeErrors with "argument '{name}': " (the original becomes __cause__).
//
// Results (to_python): void -> None, bool, integers -> int, double -> float,
// std::string -> str, std::vector<T> -> new list, std::optional<T> -> None or
// T, Ref -> as is, any other type -> a new object of its bound class.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bind/error.hpp"
#include "bind/object.hpp"
#include "bind/ref.hpp"

namespace qel::python::bind {

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// ---- primitive conversions ------------------------------------------------

// Any integer in [lo, hi] (as int64/uint64 through the widest C type).
long long to_signed(PyObject* o, long long lo, long long hi);
unsigned long long to_unsigned(PyObject* o, unsigned long long hi);
double to_double(PyObject* o);
bool to_bool(PyObject* o);
std::string to_string(PyObject* o);
std::string to_fs_bytes(PyObject* o);
// The sequence's items as owned references; refuses str and non-sequences.
std::vector<Ref> sequence_items(PyObject* o);

// ---- From<P> --------------------------------------------------------------

// Held value passed straight through to the function.
template <class T>
struct ByValue {
    using Holder = T;
    static T&& pass(Holder& h) { return std::move(h); }
};

template <class P>
struct From;  // bound classes by value: defined below

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct From<I> : ByValue<I> {
    static I convert(PyObject* o) {
        if constexpr (std::is_signed_v<I>)
            return static_cast<I>(to_signed(o, std::numeric_limits<I>::min(), std::numeric_limits<I>::max()));
        else
            return static_cast<I>(to_unsigned(o, std::numeric_limits<I>::max()));
    }
};

template <>
struct From<double> : ByValue<double> {
    static double convert(PyObject* o) { return to_double(o); }
};

template <>
struct From<bool> : ByValue<bool> {
    static bool convert(PyObject* o) { return to_bool(o); }
};

template <>
struct From<std::string> : ByValue<std::string> {
    static std::string convert(PyObject* o) { return to_string(o); }
};

// A file name as the raw bytes the system calls take.
struct FsPath {
    std::string bytes;
};

template <>
struct From<FsPath> : ByValue<FsPath> {
    static FsPath convert(PyObject* o) { return FsPath{to_fs_bytes(o)}; }
};

template <>
struct From<PyObject*> : ByValue<PyObject*> {
    static PyObject* convert(PyObject* o) { return o; }
};

template <class T>
struct From<std::vector<T>> : ByValue<std::vector<T>> {
    static std::vector<T> convert(PyObject* o) {
        std::vector<Ref> items = sequence_items(o);
        std::vector<T> out;
        out.reserve(items.size());
        for (const Ref& item : items) {
            typename From<T>::Holder h = From<T>::convert(item.get());
            out.push_back(From<T>::pass(h));
        }
        return out;
    }
};

template <class T>
struct From<std::optional<T>> : ByValue<std::optional<T>> {
    static std::optional<T> convert(PyObject* o) {
        if (o == Py_None) return std::nullopt;
        typename From<T>::Holder h = From<T>::convert(o);
        return std::optional<T>(From<T>::pass(h));
    }
};

// A bound class by value: copied under a momentary reader access.
template <class P>
struct From : ByValue<P> {
    static P convert(PyObject* o) {
        Object<P>& obj = expect<P>(o);
        ReadGuard g(obj.flag);
        return obj.value;
    }
};

// A bound class by reference: the access is held until the call returns.
template <class H, class Guard>
struct Borrowed {
    Object<H>* obj;
    Guard guard;
};

template <class H>
struct From<const H&> {
    using Holder = Borrowed<H, ReadGuard>;
    static Holder convert(PyObject* o) {
        Object<H>& obj = expect<H>(o);
        return Holder{&obj, ReadGuard(obj.flag)};
    }
    static const H& pass(Holder& h) { return h.obj->value; }
};

template <class H>
struct From<H&> {
    using Holder = Borrowed<H, WriteGuard>;
    static Holder convert(PyObject* o) {
        Object<H>& obj = expect<H>(o);
        return Holder{&obj, WriteGuard(obj.flag)};
    }
    static H& pass(Holder& h) { return h.obj->value; }
};

// An H given directly or as a wrapper's `_inner` attribute, read only.
template <class H>
class ReadInner {
public:
    using bind_by_value = void;
    ReadInner(Ref owner, Object<H>& obj) : owner_(std::move(owner)), obj_(&obj), guard_(obj.flag) {}
    const H& operator*() const { return obj_->value; }
    const H* operator->() const { return &obj_->value; }

private:
    Ref owner_;  // keeps the `_inner` object alive
    Object<H>* obj_;
    ReadGuard guard_;
};

template <class H>
struct From<ReadInner<H>> : ByValue<ReadInner<H>> {
    static ReadInner<H> convert(PyObject* o) {
        if (Object<H>* direct = exact<H>(o)) return ReadInner<H>(Ref::borrow(o), *direct);
        Ref inner = Ref::steal(PyObject_GetAttrString(o, "_inner"));
        if (!inner) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) raise_current();
            PyErr_Clear();
        } else if (Object<H>* wrapped = exact<H>(inner.get())) {
            return ReadInner<H>(std::move(inner), *wrapped);
        }
        raise_cannot_convert(o, Type<H>::name);
    }
};

// Types that convert by value even when a function takes them by const
// reference: builtins, unions, ReadInner.
template <class T>
concept Builtin = std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || is_vector<T>::value ||
                  is_optional<T>::value || std::is_same_v<T, PyObject*> ||
                  requires { typename T::bind_by_value; };

template <class P>
using ParamConverter =
    std::conditional_t<Builtin<std::remove_cvref_t<P>>, From<std::remove_cvref_t<P>>, From<P>>;

// ---- to_python ------------------------------------------------------------

template <class T>
Ref to_python(T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, Ref>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<V, bool>) {
        return Ref::borrow(value ? Py_True : Py_False);
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return Ref::checked(PyLong_FromLongLong(static_cast<long long>(value)));
    } else if constexpr (std::is_integral_v<V>) {
        return Ref::checked(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value)));
    } else if constexpr (std::is_floating_point_v<V>) {
        return Ref::checked(PyFloat_FromDouble(static_cast<double>(value)));
    } else if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view> ||
                         std::is_same_v<V, const char*>) {
        std::string_view s(value);
        return Ref::checked(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    } else if constexpr (is_optional<V>::value) {
        if (!value) return Ref::borrow(Py_None);
        return to_python(*std::forward<T>(value));
    } else if constexpr (is_vector<V>::value) {
        Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(value.size())));
        Py_ssize_t i = 0;
        for (auto&& item : value) {
            if constexpr (std::is_lvalue_reference_v<T>)
                PyList_SET_ITEM(list.get(), i++, to_python(item).release());
            else
                PyList_SET_ITEM(list.get(), i++, to_python(std::move(item)).release());
        }
        return list;
    } else {
        return wrap<V>(V(std::forward<T>(value)));
    }
}

}  // namespace qel::python::bind
