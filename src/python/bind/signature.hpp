#pragma once
// Parameter lists and the matching of a call's arguments to them.
//
// A binding writes its parameters exactly as its text signature shows them,
// e.g. "cell, layer_id, tech, config=None" or "layer, datatype=0". Defaults
// may be None, True, False, an int literal or a double-quoted string; the
// default object fills the slot of an omitted argument and is converted like
// a passed one (so "=None" pairs with a std::optional parameter, and passing
// None for "datatype=0" is the same TypeError as passing None explicitly).
//
// Every parameter may be given by position or by keyword. Call-shape errors
// are TypeErrors naming the function as "name()" or "Class.name()":
//   "f() missing 1 required positional argument: 'shape'"
//   "f() missing 3 required positional arguments: 'a', 'b' and 'c'"
//   "f() got an unexpected keyword argument 'x'"
//   "f() got multiple values for argument 'x'"
//   "f() takes 2 positional arguments but 3 were given"
//   "f() takes from 1 to 2 positional arguments but 3 were given"
//   "f() takes 0 positional arguments but 1 was given"
#include <string>
#include <string_view>
#include <vector>

#include "bind/ref.hpp"

namespace qel::python::bind {

struct Param {
    std::string name;
    Ref name_object;  // interned str, for quick keyword matching
    Ref default_value;  // null when required
};

struct Signature {
    std::string function;  // "name" or "Class.name", as call-shape errors quote it
    std::string params_text;
    std::vector<Param> params;
    size_t required = 0;

    // Parse "a, b=None"; throws PythonError (SystemError) on a malformed list
    // or a parameter count different from `arity` (a binding mistake).
    static Signature parse(std::string function, std::string_view params_text, size_t arity);

    // Fill out[0..params.size()) with borrowed references (defaults for
    // omitted arguments) from a vectorcall-style argument vector.
    void match(PyObject* const* args, size_t nargs, PyObject* kwnames, PyObject** out) const;
    // The same for a tuple and a keyword dict (tp_new).
    void match(PyObject* args, PyObject* kwargs, PyObject** out) const;

private:
    [[noreturn]] void raise_too_many(size_t given) const;
    void place_keyword(PyObject* key, PyObject* value, size_t nargs, PyObject** out) const;
    void finish(PyObject** out) const;
};

// "name(params)\n--\n\nbody": the docstring whose first line CPython reads
// as __text_signature__. Methods get "$self, " in front of their parameters.
std::string text_signature_doc(std::string_view name, std::string_view params, std::string_view body,
                               bool with_self);

// Keep a string alive for the life of the process (type and method tables
// point into it) and return its characters.
const char* keep(std::string s);

}  // namespace qel::python::bind
