#pragma once
// Parameters that accept one of several kinds, tried in order.
//
//   struct LayerArgTag {
//       static constexpr std::string_view name = "LayerArg";
//       static constexpr std::array<std::string_view, 2> kinds = {"Id", "Name"};
//   };
//   using LayerArg = bind::Union<LayerArgTag, ids::LayerId, std::string>;
//
// A Union is a std::variant of the kinds (by value), so the bound function
// reads it with std::get_if / std::visit. Conversion tries each kind in
// order and takes the first that converts. A kind that fails with TypeError
// is recorded; any other failure (an OverflowError of an int kind) is raised
// as is. When no kind fits:
//   TypeError "failed to extract enum LayerArg ('Id | Name')
//   - variant Id (LayerArg::Id): 'int' object cannot be converted to 'LayerId'
//   - variant Name (LayerArg::Name): 'int' object cannot be converted to 'str'"
// (lines joined by "\n"; the full name of a kind is "{union}::{kind}").
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bind/convert.hpp"

namespace qel::python::bind {

template <class Tag, class... Kinds>
struct Union : std::variant<Kinds...> {
    using bind_by_value = void;
    using std::variant<Kinds...>::variant;
    static_assert(Tag::kinds.size() == sizeof...(Kinds), "one kind name per alternative");
};

template <class Tag, class... Kinds>
struct From<Union<Tag, Kinds...>> : ByValue<Union<Tag, Kinds...>> {
    using U = Union<Tag, Kinds...>;

    static U convert(PyObject* o) {
        std::array<std::string, sizeof...(Kinds)> reasons;
        std::optional<U> out;
        try_kinds(o, out, reasons, std::index_sequence_for<Kinds...>{});
        if (out) return std::move(*out);
        std::string m = "failed to extract enum ";
        m += Tag::name;
        m += " ('";
        for (size_t i = 0; i < Tag::kinds.size(); ++i) {
            if (i) m += " | ";
            m += Tag::kinds[i];
        }
        m += "')";
        for (size_t i = 0; i < Tag::kinds.size(); ++i) {
            m += "\n- variant ";
            m += Tag::kinds[i];
            m += " (";
            m += Tag::name;
            m += "::";
            m += Tag::kinds[i];
            m += "): ";
            m += reasons[i];
        }
        raise(PyExc_TypeError, m);
    }

private:
    template <size_t... I>
    static void try_kinds(PyObject* o, std::optional<U>& out, std::array<std::string, sizeof...(Kinds)>& reasons,
                          std::index_sequence<I...>) {
        (try_kind<I>(o, out, reasons[I]) || ...);
    }

    template <size_t I>
    static bool try_kind(PyObject* o, std::optional<U>& out, std::string& reason) {
        using K = std::variant_alternative_t<I, std::variant<Kinds...>>;
        try {
            typename From<K>::Holder h = From<K>::convert(o);
            out.emplace(std::in_place_index<I>, From<K>::pass(h));
            return true;
        } catch (const PythonError&) {
            if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw;
            reason = current_error_message();
            PyErr_Clear();
            return false;
        }
    }
};

}  // namespace qel::python::bind
