// A small extension module, compiled by the test suite, that exercises the
// binding toolkit through method shapes the module's own classes do not
// have yet: writer methods, mutated arguments, settable properties, the
// LayerArg union, every integer converter, bool/str/optional parameters and
// the translation of C++ exceptions.
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "args.hpp"
#include "bind/class.hpp"
#include "bind/enum.hpp"
#include "bind/function.hpp"
#include "errors/internal_error.hpp"
#include "ids/layer_id.hpp"

namespace {

using namespace qel::python;
using qel::ids::LayerId;

// State shared by the Counter bindings: n is read and changed by the methods, and on is reached
// only through the settable "on" property.
struct Counter {
    int64_t n = 0;
    bool on = false;
};

struct Bag {
    std::vector<int64_t> items;
};
// Holds its own copy of the bag's items plus a read position, so an iterator does not point back
// into the Bag it came from.
struct BagIter {
    std::vector<int64_t> items;
    size_t pos = 0;
};

PyTypeObject* make_bag_iter() {
    return bind::Class<BagIter>("BagIter")
        .iter_self()
        .next<[](BagIter& it) {
            // Post-increment yields the current item and then advances; once pos reaches
            // items.size(), every later call returns nullopt, e.g. for items {5, 6} the calls give
            // 5, 6, nullopt, nullopt.
            return it.pos < it.items.size() ? std::optional<int64_t>(it.items[it.pos++]) : std::nullopt;
        }>()
        .build();
}

PyTypeObject* make_bag() {
    return bind::Class<Bag>("Bag")
        .constructor<[](std::vector<int64_t> items) { return Bag{std::move(items)}; }>("items")
        .repr<[](const Bag& b) { return "Bag(" + std::to_string(b.items.size()) + " items)"; }>()
        .len<[](const Bag& b) { return b.items.size(); }>()
        .getitem<[](const Bag& b, int64_t idx) { return b.items[bind::checked_index(idx, b.items.size())]; }>()
        .iter<[](const Bag& b) {
            // The iterator class is made on first use and never registered.
            static PyTypeObject* type = make_bag_iter();
            (void)type;
            // The items vector is copied, so later changes to the Bag leave an iterator that is
            // already running unchanged.
            return BagIter{b.items, 0};
        }>()
        .build();
}

// Explicit values pin each enumerator; make_colour maps the same two values to the Python names
// "Red" and "Green".
enum class Colour : uint8_t { Red = 0, Green = 1 };

PyTypeObject* make_counter() {
    // The lambdas' parameter shapes decide access: a const Counter& takes the object read-only,
    // while a Counter& takes it for writing, on self or on the argument.
    return bind::Class<Counter>("Counter", "A counter used to test access flags.")
        .constructor<[](int64_t n) { return Counter{n, false}; }>("n=0")
        .getter<[](const Counter& c) { return c.n; }>("n")
        .property<[](const Counter& c) { return c.on; }, [](Counter& c, bool on) { c.on = on; }>(
            "on", "on", "Toggles the flag.")
        .method<[](Counter& c, int64_t amount) { c.n += amount; }>("add", "amount")
        // writer self, reader argument
        .method<[](Counter& c, const Counter& other) { c.n += other.n; }>("merge", "other")
        // reader self, writer argument
        .method<[](const Counter& c, Counter& other) { other.n = c.n; }>("copy_into", "other")
        // reader self while Python code runs (which may try to change self)
        .method<[](const Counter& c, PyObject* fn) {
            // The callback's result is held in r only so that it is owned until the lambda
            // returns; n is read after the Python code has run.
            bind::Ref r = bind::Ref::checked(PyObject_CallNoArgs(fn));
            return c.n;
        }>("peek_during", "fn")
        // writer self while Python code runs (which may try to read self)
        .method<[](Counter& c, PyObject* fn) {
            bind::Ref r = bind::Ref::checked(PyObject_CallNoArgs(fn));
            // Pre-increment returns the new value, e.g. n = 3 before the call gives 4, and the
            // increment happens only after fn has returned.
            return ++c.n;
        }>("bump_during", "fn")
        .method<[](const Counter& c, const Counter& other) { return c.n + other.n; }>("sum", "other")
        .build();
}

PyTypeObject* make_layer_id() {
    return bind::Class<LayerId>("LayerId")
        .constructor<[](uint16_t layer, uint16_t datatype) { return LayerId{layer, datatype}; }>("layer, datatype=0")
        .build();
}

PyTypeObject* make_colour() {
    // Only these two name/value pairs are registered.
    return bind::Enum<Colour>("Colour", {{"Red", Colour::Red}, {"Green", Colour::Green}}).build();
}

std::vector<PyMethodDef> functions() {
    return {
        bind::function<[](int32_t a, uint16_t b, uint32_t c, uint64_t d, int64_t e) {
            // Each argument becomes a decimal string in parameter order, so ints(1, 2) with the
            // declared defaults gives ["1", "2", "0", "0", "0"].
            return std::vector<std::string>{std::to_string(a), std::to_string(b), std::to_string(c),
                                            std::to_string(d), std::to_string(e)};
        }>("ints", "a=0, b=0, c=0, d=0, e=0"),
        bind::function<[](bool on) { return on; }>("flag", "on"),
        bind::function<[](std::optional<bool> check) { return check; }>("check", "check=None"),
        bind::function<[](std::string s) { return s + "!"; }>("text", "s"),
        bind::function<[](double x) { return x * 2; }>("real", "x"),
        bind::function<[](std::vector<int32_t> xs) { return xs; }>("items", "xs"),
        bind::function<[](LayerArg l) {
            // LayerArg holds either a LayerId or a string; a LayerId gives its debug_string, and
            // any other value must be the string, e.g. "metal" gives "name metal".
            if (const auto* id = std::get_if<LayerId>(&l)) return id->debug_string();
            return "name " + std::get<std::string>(l);
        }>("layer", "layer_id"),
        bind::function<[](int32_t a, int32_t b, std::optional<int32_t> c, std::string d) {
            // An empty optional prints as "None", so shape(1, 2) with the declared defaults gives
            // "1 2 None x".
            return std::to_string(a) + " " + std::to_string(b) + " " + (c ? std::to_string(*c) : "None") + " " + d;
        }>("shape", "a, b, c=None, d=\"x\""),
        bind::function<[]() { return 7; }>("nothing", ""),
        bind::function<[](bind::ReadInner<Counter> c) { return c->n; }>("inner_n", "counter"),
        bind::function<[](Colour c) { return c; }>("colour", "c"),
        bind::function<[]() -> int { throw qel::InternalError("engine invariant broken"); }>("fail_internal", ""),
        bind::function<[]() -> int { throw std::bad_alloc(); }>("fail_alloc", ""),
        bind::function<[]() -> int { throw std::runtime_error("boom"); }>("fail_other", ""),
        bind::function<[]() -> int { throw 42; }>("fail_unknown", ""),
    };
}

// An m_size of -1 gives the module no per-module state, and every slot and callback is left null.
PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_bindtest", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__bindtest(void) {
    return bind::guard<PyObject*>(nullptr, [] {
        bind::Ref m = bind::Ref::checked(PyModule_Create2(&g_def, 1013));
        // The table is static and never freed, because PyModule_AddFunctions keeps pointers to
        // these PyMethodDef entries for as long as the functions exist.
        static std::vector<PyMethodDef>* table = new std::vector<PyMethodDef>(functions());
        // The all-null entry is the sentinel that marks the end of the table for
        // PyModule_AddFunctions.
        table->push_back({nullptr, nullptr, 0, nullptr});
        if (PyModule_AddFunctions(m.get(), table->data()) < 0) bind::raise_current();
        bind::Ref internal = bind::make_internal_error_class();
        // PyModule_AddObjectRef takes a new reference, so the local Ref still releases its own
        // reference when it leaves scope.
        if (PyModule_AddObjectRef(m.get(), "InternalError", internal.get()) < 0) bind::raise_current();
        // Each type is added under the name its class was built with, and the first failure raises
        // and stops the loop.
        for (PyTypeObject* t : {make_counter(), make_layer_id(), make_colour(), make_bag()})
            if (PyModule_AddObjectRef(m.get(), bind::class_name(t).c_str(), reinterpret_cast<PyObject*>(t)) < 0)
                bind::raise_current();
        // release hands the module reference to the interpreter instead of dropping it when m
        // leaves scope.
        return m.release();
    });
}
