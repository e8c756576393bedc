#pragma once
// The identifier of a cell: Detached (not stored in a library) or the
// 32-bit number under which a library stores it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qel::ids {

struct CellId {
    bool detached = true;
    uint32_t value = 0;  // meaningful only when !detached

    static constexpr CellId Detached() { return CellId{}; }
    static constexpr CellId Id(uint32_t n) { return CellId{false, n}; }

    constexpr bool is_detached() const { return detached; }

    friend constexpr bool operator==(const CellId& a, const CellId& b) {
        return a.detached == b.detached && (a.detached || a.value == b.value);
    }

    // "Detached" or "Id(7)"
    std::string debug_string() const { return detached ? "Detached" : "Id(" + std::to_string(value) + ")"; }
};

}  // namespace qel::ids

template <>
struct std::hash<qel::ids::CellId> {
    std::size_t operator()(const qel::ids::CellId& id) const noexcept {
        return id.detached ? ~std::size_t{0} : std::hash<uint32_t>{}(id.value);
    }
};
