#pragma once
// Module-level functions.
//
//   PyMethodDef run_drc_function() {
//       return bind::function<[](const Cell& cell, const Technology& tech) { ... }>(
//           "run_drc", "cell, tech", "Doc body.");
//   }
//
// The callable follows call.hpp (parameter types choose conversions and
// access); the parameter list is written as the text signature shows it; the
// docstring becomes "run_drc(cell, tech)\n--\n\nDoc body."; call-shape
// errors name the function "run_drc()". module.cpp adds the returned entries
// in their fixed order.
#include <string>
#include <string_view>

#include "bind/call.hpp"

namespace qel::python::bind {

template <auto F>
PyMethodDef function(const char* name, std::string_view params, std::string_view doc = {}) {
    set_signature<F>(Signature::parse(name, params, python_arity<F, false>()));
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<F, false>)),
            METH_FASTCALL | METH_KEYWORDS, keep(text_signature_doc(name, params, doc, false))};
}

}  // namespace qel::python::bind
