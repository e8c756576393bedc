#pragma once
// A layer of a cell, named by its (layer, datatype) pair as in GDSII. A plain
// value usable as a map key.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

namespace qel::library {

struct LayerId {
    uint16_t layer = 0;
    uint16_t datatype = 0;

    friend bool operator==(const LayerId&, const LayerId&) = default;

    // "LayerId { layer: 1, datatype: 0 }"
    std::string debug_string() const { return fmt::format("LayerId {{ layer: {}, datatype: {} }}", layer, datatype); }
};

}  // namespace qel::library

template <>
struct std::hash<qel::library::LayerId> {
    std::size_t operator()(const qel::library::LayerId& id) const noexcept {
        return std::hash<uint32_t>{}((uint32_t{id.layer} << 16) | id.datatype);
    }
};
