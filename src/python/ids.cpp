// LayerId and CellId.
#include "bind/class.hpp"
#include "classes.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"

namespace qel::python {

using ids::CellId;
using ids::LayerId;

PyTypeObject* make_layer_id_class() {
    return bind::Class<LayerId>("LayerId")
        .constructor<[](uint16_t layer, uint16_t datatype) { return LayerId{layer, datatype}; }>(
            "layer, datatype=0")
        .static_method<[](uint16_t layer) { return LayerId{layer, 0}; }>(
            "drawing", "layer", "Convenience constructor for the default \"drawing\" purpose (datatype=0).")
        .getter<[](const LayerId& id) { return id.layer; }>("layer")
        .getter<[](const LayerId& id) { return id.datatype; }>("datatype")
        .build();
}

// A CellId made from Python is always a stored cell's number (the Id kind).
PyTypeObject* make_cell_id_class() {
    return bind::Class<CellId>("CellId")
        .constructor<[](uint32_t id) { return CellId::Id(id); }>("id")
        .build();
}

}  // namespace qel::python
