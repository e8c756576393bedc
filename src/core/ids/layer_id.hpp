#pragma once
// The identifier of a layer: a (layer, datatype) pair, as in GDSII.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qel::ids {

struct LayerId {
    uint16_t layer = 0;
    uint16_t datatype = 0;

    friend bool operator==(const LayerId&, const LayerId&) = default;

    // "LayerId { layer: 1, datatype: 0 }"
    std::string debug_string() const {
        return "LayerId { layer: " + std::to_string(layer) + ", datatype: " + std::to_string(datatype) + " }";
    }
};

}  // namespace qel::ids

template <>
struct std::hash<qel::ids::LayerId> {
    std::size_t operator()(const qel::ids::LayerId& id) const noexcept {
        return std::hash<uint32_t>{}((uint32_t{id.layer} << 16) | id.datatype);
    }
};
