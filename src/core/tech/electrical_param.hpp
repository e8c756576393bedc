#pragma once
// Per-layer electrical parameters, stored as given (no unit conversion).
#include <cstdint>
#include <string_view>

#include "ids/layer_id.hpp"

namespace qel::tech {

enum class ElectricalParamKind : uint8_t { SheetResistance = 0, ContactResistance = 1 };

// "SheetResistance" / "ContactResistance".
constexpr std::string_view electrical_param_kind_name(ElectricalParamKind k) {
    return k == ElectricalParamKind::ContactResistance ? "ContactResistance" : "SheetResistance";
}

struct ElectricalParam {
    ElectricalParamKind kind = ElectricalParamKind::SheetResistance;
    double value = 0.0;
};

// One parameter together with the layer that holds it.
struct LayerElectricalParam {
    ids::LayerId layer;
    ElectricalParamKind kind = ElectricalParamKind::SheetResistance;
    double value = 0.0;
};

}  // namespace qel::tech
