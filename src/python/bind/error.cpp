/*
 * Puts Python exceptions in place and throws PythonError, turns any caught C++ exception into a
 * set Python exception, and makes or adopts one internal-error class for the process. The helpers
 * at the end read or rewrite the pending exception by taking it out of the interpreter as one
 * object and putting it back, so that Python code such as str() runs with nothing pending.
 */
#include "bind/error.hpp"

#include <new>
#include <stdexcept>

#include "errors/internal_error.hpp"
#include "util/interruption.hpp"

namespace qel::python::bind {

namespace {
PyObject* g_internal_error = nullptr;  // process lifetime (single-phase module)

// Until make_internal_error_class or adopt_internal_error_class has run, internal failures are
// reported as SystemError instead.
void set_internal(const char* message) {
    PyErr_SetString(g_internal_error ? g_internal_error : PyExc_SystemError, message);
}
}  // namespace

Ref Ref::checked(PyObject* p) {
    if (!p) raise_current();
    return Ref(p);
}

void raise(PyObject* type, std::string_view message) {
    // The whole text, NUL bytes included; bytes that are not UTF-8 (a file
    // name, say) become U+FFFD instead of turning into a decoding error.
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    // If decoding itself fails, for example for lack of memory, the exception that failure set is
    // the one thrown.
    if (!text) raise_current();
    PyErr_SetObject(type, text);
    Py_DECREF(text);
    throw PythonError{};
}

void raise_current() {
    // This way a caller that catches the PythonError finds an exception set, even when a C-API
    // call returned NULL without setting one.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    throw PythonError{};
}

void translate_exception() noexcept {
    try {
        // Rethrows the exception being handled so the clauses below can sort it; clauses are tried
        // in order, so bad_alloc must stay ahead of std::exception, its base, or it would become
        // an internal error instead of MemoryError.
        throw;
    } catch (const PythonError&) {
        if (!PyErr_Occurred()) set_internal("binding failed without setting an exception");
    } catch (const qel::util::Interrupted&) {
        // The poll ran the signal handlers, and the one that asked to stop
        // left its exception (KeyboardInterrupt for Ctrl-C).
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const qel::InternalError& e) {
        set_internal(e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        set_internal(e.what());
    } catch (...) {
        set_internal("unknown C++ exception");
    }
}

PyObject* internal_error_class() { return g_internal_error; }

void adopt_internal_error_class(PyObject* cls) {
    if (!g_internal_error) g_internal_error = Py_NewRef(cls);
}

Ref make_internal_error_class() {
    // Made on the first call; later calls return the same class with an extra reference.
    if (!g_internal_error) {
        g_internal_error = PyErr_NewExceptionWithDoc(
            "qel_zun._core.InternalError",
            "A condition the engine treats as impossible; the message is the rendered diagnostic.\n\n"
            "Derived from BaseException so that `except Exception` does not swallow it.",
            PyExc_BaseException, nullptr);
        if (!g_internal_error) raise_current();
    }
    return Ref::borrow(g_internal_error);
}

std::string class_name(PyTypeObject* type) {
    std::string_view name = type->tp_name;
    // Keeps only the part after the last dot: "qel_zun._core.Vertex" gives "Vertex", while "int"
    // has no dot and is kept whole.
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    return std::string(name);
}

std::string type_name(PyObject* obj) { return class_name(Py_TYPE(obj)); }

namespace {
std::string str_of(PyObject* o) {
    Ref s = Ref::steal(PyObject_Str(o));
    // Failures are swallowed into a placeholder, so building a message never replaces the
    // exception being described.
    if (!s) {
        PyErr_Clear();
        return "<unprintable>";
    }
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(s.get(), &n);
    if (!u) {
        PyErr_Clear();
        return "<unprintable>";
    }
    return std::string(u, static_cast<size_t>(n));
}

// Take the set exception out of the interpreter as one normalised object.
Ref fetch_exception() {
#if PY_VERSION_HEX >= 0x030C0000
    return Ref::steal(PyErr_GetRaisedException());
#else
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    // Only the value is kept, so the traceback is attached to it first or it would be lost.
    if (value && tb) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return Ref::steal(value);
#endif
}

void restore_exception(Ref exc) {
    if (!exc) return;
#if PY_VERSION_HEX >= 0x030C0000
    PyErr_SetRaisedException(exc.release());
#else
    PyObject* value = exc.release();
    // Rebuilds the type, value and traceback triple from the value alone; PyErr_Restore takes all
    // three references, including the new one PyException_GetTraceback returns.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
#endif
}
}  // namespace

std::string current_error_message() {
    // The exception is taken out while str() runs and put back afterwards, so the caller still
    // sees it set.
    Ref exc = fetch_exception();
    std::string text = exc ? str_of(exc.get()) : std::string();
    restore_exception(std::move(exc));
    return text;
}

void prefix_argument_error(std::string_view name) noexcept {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    Ref cause = fetch_exception();
    try {
        std::string text = "argument '";
        text += name;
        text += "': ";
        text += str_of(cause.get());
        // For name "tech" and an original message "'int' object cannot be converted to
        // 'Technology'", the text becomes "argument 'tech': 'int' object cannot be converted to
        // 'Technology'".
        Ref message = Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
        Ref wrapped = message ? Ref::steal(PyObject_CallOneArg(PyExc_TypeError, message.get())) : Ref();
        if (!wrapped) return;  // the new failure (MemoryError) stays set
        PyException_SetCause(wrapped.get(), cause.release());  // steals the cause
        restore_exception(std::move(wrapped));
    } catch (...) {
        restore_exception(std::move(cause));
    }
}

}  // namespace qel::python::bind
