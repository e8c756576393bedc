#pragma once
// The identifier of a cell: Detached until a library stores the cell, then
// the number the library handed out. A plain value usable as a map key.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace qel::library {

class CellId {
public:
    // Detached by default: a cell not (yet) stored in a library.
    constexpr CellId() = default;
    static constexpr CellId detached() { return CellId(); }
    static constexpr CellId id(uint32_t value) { return CellId(value); }

    constexpr bool is_detached() const { return !id_.has_value(); }
    // The stored cell's number; nullopt when detached.
    constexpr std::optional<uint32_t> value() const { return id_; }

    friend constexpr bool operator==(const CellId&, const CellId&) = default;

    // "Detached" or "Id(7)"
    std::string debug_string() const { return id_ ? fmt::format("Id({})", *id_) : std::string("Detached"); }

private:
    constexpr explicit CellId(uint32_t value) : id_(value) {}
    std::optional<uint32_t> id_;
};

}  // namespace qel::library

template <>
struct std::hash<qel::library::CellId> {
    std::size_t operator()(const qel::library::CellId& id) const noexcept {
        // Detached hashes apart from every Id.
        const auto v = id.value();
        return v ? std::hash<uint64_t>{}(*v) : std::hash<uint64_t>{}(uint64_t{1} << 32);
    }
};
