#pragma once
// What the Python LayerDef class holds: a read-only snapshot of one layer of
// a technology, taken when the layer list is asked for.
#include <cstdint>
#include <string>

namespace qel::python {

struct LayerDefSnapshot {
    std::string name;
    uint16_t layer = 0;
    uint16_t datatype = 0;
    std::string abbrev;  // empty when the layer has none
};

}  // namespace qel::python
