#pragma once
// The arguments every package-level check shares: the technology it checks
// against and how its tiles are cut.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bind/bind.hpp"
#include "drc/tiled_check.hpp"
#include "tech/technology.hpp"

namespace qel::python::ext {

// `given` when there is one, else the technology the checked cell or
// library holds (`holder` names it in the error); ValueError without either.
inline const tech::Technology& rules_for_check(const std::optional<tech::Technology>& given,
                                               const std::optional<tech::Technology>& own, std::string_view holder) {
    if (given) return *given;
    if (own) return *own;
    bind::raise(PyExc_ValueError, "check_design needs a technology: the " + std::string(holder) + " has none");
}

// Threads (or workers) and tile side, checked.
inline drc::TileOptions tile_options(uint32_t threads, int64_t tile_size) {
    if (threads == 0) bind::raise(PyExc_ValueError, "threads must be at least 1");
    if (tile_size < 0) bind::raise(PyExc_ValueError, "tile_size must not be negative");
    return {tile_size, threads};
}

}  // namespace qel::python::ext
