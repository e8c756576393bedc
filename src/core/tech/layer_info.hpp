#pragma once
// Everything a technology knows about one layer.
#include <optional>
#include <string>
#include <vector>

#include "tech/electrical_param.hpp"
#include "tech/layer_kind.hpp"
#include "tech/layer_style.hpp"

namespace qel::tech {

struct LayerDef {
    std::string name;
    LayerStyle style;
};

struct LayerInfo {
    LayerDef def;
    std::vector<ElectricalParam> electrical;  // insertion order
    std::optional<std::string> abbrev;
    std::optional<std::string> purpose;  // drawing, pin, ...
    std::optional<LayerKind> kind;
};

// A via described by layer numbers only (datatypes are not part of it).
struct ViaLayer {
    uint16_t bottom = 0;
    uint16_t cut = 0;
    uint16_t top = 0;
    friend bool operator==(const ViaLayer&, const ViaLayer&) = default;
};

}  // namespace qel::tech
