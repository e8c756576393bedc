#pragma once
// Entry points that CPython calls, generated from a plain C++ callable F
// (a captureless lambda or a function with linkage) given as a template
// argument. F's parameter types choose the converters (convert.hpp) and its
// return type the result conversion; for methods, F's first parameter is
// the receiver:
//   const H&  -> the method takes reader access to self
//   H&        -> the method takes writer access to self
// Order of events in every call: match the arguments to the parameter list
// (call-shape TypeErrors), take self's access, convert the arguments left to
// right (taking their access), run F, convert the result. Everything runs
// inside guard(), so no C++ exception escapes.
//
// Each F has one Signature (set when the binding is declared; see class.hpp
// and function.hpp), so one callable is bound once.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bind/convert.hpp"
#include "bind/signature.hpp"

namespace qel::python::bind {

// ---- callable traits --------------------------------------------------------

template <class... A>
struct TypeList {
    static constexpr size_t size = sizeof...(A);
};

template <class T>
struct Callable : Callable<decltype(&T::operator())> {};
template <class R, class... A>
struct Callable<R (*)(A...)> {
    using Ret = R;
    using Args = TypeList<A...>;
};
template <class R, class... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const> : Callable<R (*)(A...)> {};
template <class C, class R, class... A>
struct Callable<R (C::*)(A...) const noexcept> : Callable<R (*)(A...)> {};

template <auto F>
using Traits = Callable<std::remove_cvref_t<decltype(F)>>;

template <class L>
struct SplitSelf;
template <class S, class... A>
struct SplitSelf<TypeList<S, A...>> {
    using Self = S;
    using Rest = TypeList<A...>;
};

// The receiver type of a method: const H& (reader) or H& (writer).
template <class S>
struct SelfAccess {
    static_assert(std::is_lvalue_reference_v<S>, "a method's first parameter must be `const H&` or `H&`");
    using H = std::remove_cvref_t<S>;
    using Guard = std::conditional_t<std::is_const_v<std::remove_reference_t<S>>, ReadGuard, WriteGuard>;
};

// One signature per bound callable.
template <auto F>
inline const Signature* signature_of = nullptr;

template <auto F>
void set_signature(Signature sig) {
    // Running the same declaration again (an import retried after a failed
    // one) is fine; binding one callable under two names is a mistake.
    if (signature_of<F> && signature_of<F>->function != sig.function)
        raise(PyExc_SystemError, "callable bound twice: " + sig.function);
    signature_of<F> = new Signature(std::move(sig));  // lives as long as the process
}

// ---- argument conversion ----------------------------------------------------

template <class P>
typename ParamConverter<P>::Holder convert_param(PyObject* o, const Param& param) {
    try {
        return ParamConverter<P>::convert(o);
    } catch (const PythonError&) {
        prefix_argument_error(param.name);
        throw;
    }
}

// Convert slots[i] for each parameter in order and call `fn(converted...)`.
template <class List>
struct Invoke;
template <class... P>
struct Invoke<TypeList<P...>> {
    template <class Fn>
    static decltype(auto) run(const Signature& sig, PyObject* const* slots, Fn&& fn) {
        return run(sig, slots, std::forward<Fn>(fn), std::index_sequence_for<P...>{});
    }

private:
    template <class Fn, size_t... I>
    static decltype(auto) run(const Signature& sig, PyObject* const* slots, Fn&& fn, std::index_sequence<I...>) {
        // Braced initialisation converts strictly left to right.
        std::tuple<typename ParamConverter<P>::Holder...> holders{convert_param<P>(slots[I], sig.params[I])...};
        return fn(ParamConverter<P>::pass(std::get<I>(holders))...);
    }
};

template <class R, class Fn>
PyObject* call_and_convert(Fn&& fn) {
    if constexpr (std::is_void_v<R>) {
        fn();
        return Py_NewRef(Py_None);
    } else {
        return to_python(fn()).release();
    }
}

// Run a fully described call: self (or nullptr) and matched slots.
template <auto F, bool Method>
PyObject* dispatch(PyObject* self, PyObject* const* slots) {
    using T = Traits<F>;
    const Signature& sig = *signature_of<F>;
    if constexpr (Method) {
        using S = typename SplitSelf<typename T::Args>::Self;
        using A = SelfAccess<S>;
        Object<typename A::H>* obj = object_cast<typename A::H>(self);
        typename A::Guard g(obj->flag);
        return call_and_convert<typename T::Ret>([&]() -> decltype(auto) {
            return Invoke<typename SplitSelf<typename T::Args>::Rest>::run(
                sig, slots, [&](auto&&... a) -> decltype(auto) { return F(obj->value, std::forward<decltype(a)>(a)...); });
        });
    } else {
        return call_and_convert<typename T::Ret>([&]() -> decltype(auto) {
            return Invoke<typename T::Args>::run(
                sig, slots, [&](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); });
        });
    }
}

template <auto F, bool Method>
constexpr size_t python_arity() {
    using Args = typename Traits<F>::Args;
    if constexpr (Method)
        return Args::size - 1;
    else
        return Args::size;
}

// METH_FASTCALL | METH_KEYWORDS entry point (functions, methods, static
// methods; self is NULL or the module for the non-methods).
template <auto F, bool Method>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
    return guard<PyObject*>(nullptr, [&] {
        constexpr size_t N = python_arity<F, Method>();
        PyObject* slots[N + 1];  // +1: never zero-sized
        signature_of<F>->match(args, static_cast<size_t>(PyVectorcall_NARGS(nargs)), kwnames, slots);
        return dispatch<F, Method>(self, slots);
    });
}

// tp_new entry point: F returns the held value of the class.
template <auto F>
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return guard<PyObject*>(nullptr, [&] {
        constexpr size_t N = python_arity<F, false>();
        PyObject* slots[N + 1];
        signature_of<F>->match(args, kwargs, slots);
        using H = std::remove_cvref_t<typename Traits<F>::Ret>;
        return Invoke<typename Traits<F>::Args>::run(*signature_of<F>, slots, [&](auto&&... a) {
                   return wrap_as<H>(type, H(F(std::forward<decltype(a)>(a)...)));
               }).release();
    });
}

// Property getter: F(const H&) -> R, under reader access.
template <auto F>
PyObject* property_get(PyObject* self, void*) noexcept {
    return guard<PyObject*>(nullptr, [&] {
        using H = std::remove_cvref_t<typename SplitSelf<typename Traits<F>::Args>::Self>;
        Object<H>* obj = object_cast<H>(self);
        ReadGuard g(obj->flag);
        return to_python(F(obj->value)).release();
    });
}

// Property setter: F(H&, V), under writer access; deleting is refused with
// AttributeError "can't delete attribute". The value converts like an
// argument named as the setter's parameter (its signature holds that one
// name), so TypeErrors read "argument 'on': ...".
template <auto F>
int property_set(PyObject* self, PyObject* value, void*) noexcept {
    return guard<int>(-1, [&] {
        if (!value) raise(PyExc_AttributeError, "can't delete attribute");
        using S = typename SplitSelf<typename Traits<F>::Args>::Self;
        using A = SelfAccess<S>;
        static_assert(std::is_same_v<typename A::Guard, WriteGuard>, "a setter takes `H&`");
        Object<typename A::H>* obj = object_cast<typename A::H>(self);
        WriteGuard g(obj->flag);
        PyObject* slots[1] = {value};
        Invoke<typename SplitSelf<typename Traits<F>::Args>::Rest>::run(
            *signature_of<F>, slots, [&](auto&&... a) { F(obj->value, std::forward<decltype(a)>(a)...); });
        return 0;
    });
}

// ---- special methods ---------------------------------------------------------

// Unary slot (__repr__, __str__, __iter__): F(const H&) -> R, reader access.
template <auto F>
PyObject* unary(PyObject* self) noexcept {
    return property_get<F>(self, nullptr);
}

// __len__: F(const H&) -> an integer count, reader access.
template <auto F>
Py_ssize_t length(PyObject* self) noexcept {
    return guard<Py_ssize_t>(-1, [&]() -> Py_ssize_t {
        using H = std::remove_cvref_t<typename SplitSelf<typename Traits<F>::Args>::Self>;
        Object<H>* obj = object_cast<H>(self);
        ReadGuard g(obj->flag);
        const auto n = F(obj->value);
        if constexpr (std::is_signed_v<decltype(n)>)
            if (n < 0) raise(PyExc_OverflowError, "length out of range");
        if (static_cast<unsigned long long>(n) > static_cast<unsigned long long>(PY_SSIZE_T_MAX))
            raise(PyExc_OverflowError, "length out of range");
        return static_cast<Py_ssize_t>(n);
    });
}

// __getitem__: F(const H&, K key) -> R, reader access; the key converts
// like an argument named as in the declaration ("idx").
template <auto F>
PyObject* subscript(PyObject* self, PyObject* key) noexcept {
    return guard<PyObject*>(nullptr, [&] {
        PyObject* slots[1] = {key};
        return dispatch<F, true>(self, slots);
    });
}

// __next__: F(H&) -> std::optional<R>, writer access (it advances); an
// empty result ends the iteration.
template <auto F>
PyObject* iternext(PyObject* self) noexcept {
    return guard<PyObject*>(nullptr, [&]() -> PyObject* {
        using H = std::remove_cvref_t<typename SplitSelf<typename Traits<F>::Args>::Self>;
        Object<H>* obj = object_cast<H>(self);
        WriteGuard g(obj->flag);
        auto item = F(obj->value);
        if (!item) return nullptr;  // StopIteration, without an exception set
        return to_python(std::move(*item)).release();
    });
}

inline PyObject* iter_self(PyObject* self) noexcept { return Py_NewRef(self); }

}  // namespace qel::python::bind
