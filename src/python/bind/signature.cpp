/*
 * Parses a binding's parameter text into a Signature once, then for each call matches positional
 * and keyword arguments onto one slot per parameter. match() copies positional arguments,
 * place_keyword() fills keyword slots, and finish() reports missing required arguments and fills
 * the rest from defaults the Signature owns. Mistakes in a binding surface as SystemError,
 * mistakes in a call as TypeError.
 */
#include "bind/signature.hpp"

#include <deque>

#include "bind/error.hpp"

namespace qel::python::bind {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

[[noreturn]] void bad_binding(const std::string& function, std::string_view what) {
    std::string m = "binding of ";
    m += function;
    m += "(): ";
    m += what;
    raise(PyExc_SystemError, m);
}

Ref parse_default(const std::string& function, std::string_view text) {
    if (text == "None") return Ref::borrow(Py_None);
    if (text == "True") return Ref::borrow(Py_True);
    if (text == "False") return Ref::borrow(Py_False);
    // A double-quoted default takes the characters between the quotes as they stand; no escapes
    // are read.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return Ref::checked(PyUnicode_FromStringAndSize(text.data() + 1, static_cast<Py_ssize_t>(text.size() - 2)));
    std::string digits(text);
    char* end = nullptr;
    // Anything else must be a whole base-10 integer: "0" parses, while "1.5" stops at the dot,
    // leaves *end non-empty and is rejected.
    Ref v = Ref::steal(PyLong_FromString(digits.c_str(), &end, 10));
    if (!v || *end != '\0') {
        PyErr_Clear();
        bad_binding(function, "unsupported default " + digits);
    }
    return v;
}

std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        // ["a", "b", "c"] gives 'a', 'b' and 'c'; one name gives just 'a'.
        if (i) s += (i + 1 == names.size()) ? " and " : ", ";
        s += '\'';
        s += names[i];
        s += '\'';
    }
    return s;
}
}  // namespace

const char* keep(std::string s) {
    // A deque never moves its elements on emplace_back, so earlier c_str() pointers stay valid.
    static std::deque<std::string> kept;  // never shrinks: the strings live as long as the process
    return kept.emplace_back(std::move(s)).c_str();
}

std::string text_signature_doc(std::string_view name, std::string_view params, std::string_view body, bool with_self) {
    std::string doc(name);
    doc += '(';
    if (with_self) doc += params.empty() ? "$self" : "$self, ";
    doc += params;
    doc += ")\n--\n\n";
    doc += body;
    return doc;
}

Signature Signature::parse(std::string function, std::string_view text, size_t arity) {
    Signature sig;
    sig.function = std::move(function);
    sig.params_text = std::string(text);
    std::string_view rest = text;
    while (!trim(rest).empty()) {
        size_t comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        // No comma means this was the last item; a trailing comma leaves only spaces, which ends
        // the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        Param p;
        size_t eq = item.find('=');
        p.name = std::string(trim(item.substr(0, eq)));
        if (p.name.empty()) bad_binding(sig.function, "empty parameter name");
        if (eq != std::string_view::npos) {
            p.default_value = parse_default(sig.function, trim(item.substr(eq + 1)));
        } else {
            // Required parameters must form a prefix: in "a=1, b", b arrives with required 0 while
            // one parameter is already parsed, so the list is rejected.
            if (sig.required != sig.params.size()) bad_binding(sig.function, "required parameter after optional one");
            ++sig.required;
        }
        // Interned so that place_keyword can often match a keyword by pointer before comparing
        // text.
        PyObject* name = PyUnicode_InternFromString(p.name.c_str());
        p.name_object = Ref::checked(name);
        sig.params.push_back(std::move(p));
    }
    if (sig.params.size() != arity)
        bad_binding(sig.function, "parameter list \"" + sig.params_text + "\" does not match the C++ arity " +
                                      std::to_string(arity));
    return sig;
}

void Signature::raise_too_many(size_t given) const {
    const size_t max = params.size();
    std::string m = function + "() takes ";
    // With 1 required of 2 parameters and 3 arguments this reads "f() takes from 1 to 2 positional
    // arguments but 3 were given"; the singular form appears only when exactly one parameter is
    // both required and allowed.
    if (required == max)
        m += std::to_string(max);
    else
        m += "from " + std::to_string(required) + " to " + std::to_string(max);
    m += max == 1 && required == max ? " positional argument" : " positional arguments";
    m += " but " + std::to_string(given) + (given == 1 ? " was given" : " were given");
    raise(PyExc_TypeError, m);
}

void Signature::place_keyword(PyObject* key, PyObject* value, size_t nargs, PyObject** out) const {
    size_t i = 0;
    // An identity check against the interned names comes first; the text comparison below catches
    // equal strings that are distinct objects.
    for (; i < params.size(); ++i)
        if (params[i].name_object.get() == key) break;
    if (i == params.size()) {
        for (i = 0; i < params.size(); ++i) {
            int eq = PyUnicode_Compare(params[i].name_object.get(), key);
            if (eq == -1 && PyErr_Occurred()) raise_current();
            if (eq == 0) break;
        }
    }
    if (i == params.size()) {
        const char* k = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
        if (!k) {
            PyErr_Clear();
            raise(PyExc_TypeError, function + "() keywords must be strings");
        }
        raise(PyExc_TypeError, function + "() got an unexpected keyword argument '" + k + "'");
    }
    // A slot below nargs was already filled by position, and a non-null one above it by an earlier
    // keyword; either way this is a second value.
    if (i < nargs || out[i])
        raise(PyExc_TypeError, function + "() got multiple values for argument '" + params[i].name + "'");
    out[i] = value;
}

void Signature::finish(PyObject** out) const {
    std::vector<std::string_view> missing;
    for (size_t i = 0; i < required; ++i)
        if (!out[i]) missing.push_back(params[i].name);
    if (!missing.empty()) {
        std::string m = function + "() missing " + std::to_string(missing.size()) + " required positional argument";
        if (missing.size() > 1) m += 's';
        m += ": " + quoted_list(missing);
        raise(PyExc_TypeError, m);
    }
    for (size_t i = required; i < params.size(); ++i)
        if (!out[i]) out[i] = params[i].default_value.get();
}

void Signature::match(PyObject* const* args, size_t nargs, PyObject* kwnames, PyObject** out) const {
    if (nargs > params.size()) raise_too_many(nargs);
    // Slots past nargs start null, so place_keyword and finish can tell which parameters are still
    // unfilled.
    for (size_t i = 0; i < params.size(); ++i) out[i] = i < nargs ? args[i] : nullptr;
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        // In the vectorcall convention keyword values follow the positional ones, so the k-th
        // name's value is args[nargs + k].
        for (Py_ssize_t k = 0; k < nkw; ++k) place_keyword(PyTuple_GET_ITEM(kwnames, k), args[nargs + k], nargs, out);
    }
    finish(out);
}

void Signature::match(PyObject* args, PyObject* kwargs, PyObject** out) const {
    const size_t nargs = static_cast<size_t>(PyTuple_GET_SIZE(args));
    if (nargs > params.size()) raise_too_many(nargs);
    for (size_t i = 0; i < params.size(); ++i) out[i] = i < nargs ? PyTuple_GET_ITEM(args, i) : nullptr;
    if (kwargs) {
        Py_ssize_t pos = 0;
        PyObject *key = nullptr, *value = nullptr;
        while (PyDict_Next(kwargs, &pos, &key, &value)) place_keyword(key, value, nargs, out);
    }
    finish(out);
}

}  // namespace qel::python::bind
