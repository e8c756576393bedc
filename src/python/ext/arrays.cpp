// Shapes of a layer in and out as flat int32 buffers: the private halves of
// the package's numpy functions (python/qel_zun/arrays.py checks dtypes,
// shapes and ranges and hands over C-contiguous arrays).
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bind/bind.hpp"
#include "ext/functions.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"

#include "args.hpp"
#include "script_cell.hpp"

namespace qel::python::ext {

namespace {

// A C-contiguous buffer of `T` held for the call.
template <class T>
class Items {
public:
    // A failed request leaves the Python error set and throws. held_ is set only after success, so
    // the destructor releases only a view that was obtained.
    explicit Items(PyObject* o, const char* what) {
        if (PyObject_GetBuffer(o, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) throw bind::PythonError{};
        held_ = true;
        // A buffer without a format counts as unsigned bytes ("B"), which fails the check below. A
        // leading '=', '<' or '@' is dropped before the single type letter is compared.
        std::string_view format = view_.format ? view_.format : "B";
        if (!format.empty() && (format[0] == '=' || format[0] == '<' || format[0] == '@')) format.remove_prefix(1);
        // Signed integers of the right size: int32 is 'i'; int64 is 'q', or
        // 'l' where a C long has 8 bytes (numpy's choice on Linux).
        const bool ok = view_.itemsize == static_cast<Py_ssize_t>(sizeof(T)) && format.size() == 1 &&
                        (sizeof(T) == 4 ? format == "i" : (format == "q" || format == "l"));
        // For example, an int64 array passed as corners has itemsize 8, not 4, and raises
        // TypeError "corners must be a buffer of int32".
        if (!ok) bind::raise(PyExc_TypeError, std::string(what) + " must be a buffer of " + kName);
    }
    ~Items() {
        if (held_) PyBuffer_Release(&view_);
    }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    std::span<const T> span() const {
        // view_.len is in bytes, so 32 bytes of int32 give a span of 8 values.
        return {static_cast<const T*>(view_.buf), static_cast<size_t>(view_.len) / sizeof(T)};
    }

private:
    static constexpr const char* kName = sizeof(T) == 4 ? "int32" : "int64";
    Py_buffer view_{};
    bool held_ = false;
};

template <class T>
bind::Ref bytes_of(const std::vector<T>& v) {
    // Copies the vector's raw bytes, in native order, into a new bytes object; an empty vector
    // gives empty bytes.
    return bind::Ref::checked(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(v.data()),
                                                        static_cast<Py_ssize_t>(v.size() * sizeof(T))));
}

// Bulk insertion: unchecked shapes go straight in (a push each, as
// Cell.add_shape without a check); checked ones take Cell.add_shape's way
// one by one, so the warnings are the same.
template <class Make>
void insert_all(ScriptCell& c, ids::LayerId layer, size_t n, std::optional<bool> check, Make&& make) {
    // An explicit check argument overrides the cell's auto_check, and None falls back to it. Even
    // check=True inserts unchecked when no technology is attached. Shapes are built per index only
    // as they are inserted.
    if (check.value_or(c.auto_check) && c.tech) {
        for (size_t i = 0; i < n; ++i) cell_add_shape(c, layer, make(i), true);
        return;
    }
    for (size_t i = 0; i < n; ++i) c.cell.add_shape_unchecked(layer.layer, layer.datatype, make(i));
}

}  // namespace

PyMethodDef layer_buffers_function() {
    return bind::function<[](const ScriptCell& c, const LayerArg& layer_arg) {
        const ids::LayerId layer_id = resolve_layer(c, layer_arg);
        std::vector<int32_t> rects, vertices;
        std::vector<int64_t> offsets{0};
        std::vector<geo::Shape> paths;
        // A layer the cell lacks yields empty buffers, with offsets still [0].
        if (const library::Layer* layer = c.cell.layer(layer_id)) {
            for (const geo::Shape& s : layer->shapes()) {
                if (const geo::Rectangle* r = s.rectangle()) {
                    rects.insert(rects.end(), {r->lower_left.x, r->lower_left.y, r->upper_right.x, r->upper_right.y});
                } else if (const geo::Polygon* p = s.polygon()) {
                    for (const geo::Vertex& v : p->vertices()) vertices.insert(vertices.end(), {v.x, v.y});
                    // Each offset is the running vertex count after a polygon, so polygon k spans
                    // offsets[k] to offsets[k+1]: a triangle then a square give [0, 3, 7].
                    offsets.push_back(static_cast<int64_t>(vertices.size() / 2));
                } else {
                    // Any shape that is neither rectangle nor polygon is returned as a Shape
                    // object in the fourth item.
                    paths.push_back(s);
                }
            }
        }
        bind::Ref r = bytes_of(rects), v = bytes_of(vertices), o = bytes_of(offsets);
        bind::Ref p = bind::to_python(std::move(paths));
        return bind::Ref::checked(PyTuple_Pack(4, r.get(), v.get(), o.get(), p.get()));
    }>("_layer_buffers", "cell, layer",
       "The shapes of one layer of `cell` as (rectangle corners int32 x0 y0 x1 y1..., polygon vertices int32 "
       "x y..., polygon offsets int64, paths as Shapes), each kind in insertion order.");
}

PyMethodDef add_rectangle_buffer_function() {
    return bind::function<[](ScriptCell& c, const LayerArg& layer_arg, PyObject* corners, std::optional<bool> check) {
        const ids::LayerId layer = resolve_layer(c, layer_arg);
        const Items<int32_t> items(corners, "corners");
        const std::span<const int32_t> v = items.span();
        // For example, 8 values make 2 rectangles, while 6 values raise ValueError.
        if (v.size() % 4 != 0) bind::raise(PyExc_ValueError, "corners must hold 4 values per rectangle");
        insert_all(c, layer, v.size() / 4, check, [&](size_t i) {
            return geo::Shape(geo::Rectangle({v[4 * i], v[4 * i + 1]}, {v[4 * i + 2], v[4 * i + 3]}));
        });
    }>("_add_rectangle_buffer", "cell, layer, corners, check",
       "Adds the rectangles of an int32 buffer (x0 y0 x1 y1 each) to `cell` on `layer`.");
}

PyMethodDef add_polygon_buffer_function() {
    return bind::function<[](ScriptCell& c, const LayerArg& layer_arg, PyObject* vertices, PyObject* offsets,
                             std::optional<bool> check) {
        const ids::LayerId layer = resolve_layer(c, layer_arg);
        const Items<int32_t> vs(vertices, "vertices");
        const Items<int64_t> os(offsets, "offsets");
        const std::span<const int32_t> v = vs.span();
        const std::span<const int64_t> o = os.span();
        // Checked here too, whoever calls: the offsets index the buffer.
        if (v.size() % 2 != 0) bind::raise(PyExc_ValueError, "vertices must hold 2 values per vertex");
        // With 14 ints (7 vertices), offsets must start at 0 and end at 7, for example [0, 3, 7].
        // Together with the non-decreasing rule, every slice then lies inside the vertex buffer.
        if (o.empty() || o.front() != 0 || o.back() != static_cast<int64_t>(v.size() / 2))
            bind::raise(PyExc_ValueError, "offsets must start at 0 and end at the number of vertices");
        for (size_t k = 1; k < o.size(); ++k)
            if (o[k] < o[k - 1]) bind::raise(PyExc_ValueError, "offsets must not decrease");
        // n offsets describe n-1 polygons, so offsets [0] with no vertices insert nothing.
        insert_all(c, layer, o.size() - 1, check, [&](size_t k) {
            std::vector<geo::Vertex> pts;
            pts.reserve(static_cast<size_t>(o[k + 1] - o[k]));
            // Vertex i occupies values 2*i and 2*i+1 of the flat buffer.
            for (int64_t i = o[k]; i < o[k + 1]; ++i) pts.push_back({v[2 * i], v[2 * i + 1]});
            return geo::Shape(geo::Polygon(std::move(pts)));
        });
    }>("_add_polygon_buffer", "cell, layer, vertices, offsets, check",
       "Adds the polygons of an int32 vertex buffer cut by int64 offsets to `cell` on `layer`.");
}

}  // namespace qel::python::ext
