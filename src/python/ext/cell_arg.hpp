#pragma once
// A cell of a library given by identifier or by name (CellArg), resolved
// against the library; KeyError when it holds no such cell.
#include <array>
#include <string>
#include <string_view>

#include "bind/bind.hpp"
#include "bind/union.hpp"
#include "ids/cell_id.hpp"
#include "library/library.hpp"

namespace qel::python::ext {

struct CellArgTag {
    static constexpr std::string_view name = "CellArg";
    static constexpr std::array<std::string_view, 2> kinds = {"Id", "Name"};
};
using CellArg = bind::Union<CellArgTag, ids::CellId, std::string>;

inline ids::CellId resolve_cell(const library::Library& lib, const CellArg& cell) {
    if (const ids::CellId* id = std::get_if<ids::CellId>(&cell)) {
        if (!lib.get_cell(*id)) bind::raise(PyExc_KeyError, "no cell " + id->debug_string() + " in the library");
        return *id;
    }
    const std::string& name = std::get<std::string>(cell);
    if (std::optional<ids::CellId> id = lib.get_id_by_name(name)) return *id;
    bind::raise(PyExc_KeyError, "no cell named '" + name + "' in the library");
}

}  // namespace qel::python::ext
