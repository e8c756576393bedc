#pragma once
// The cell list of the left panel: top cells, CellId order, the
// case-insensitive name filter and the row texts.
#include <string>
#include <string_view>
#include <vector>

#include "ids/cell_id.hpp"
#include "library/library.hpp"

namespace qel::viewer {

bool cell_id_less(ids::CellId a, ids::CellId b);
// Every stored cell, ascending by CellId.
std::vector<ids::CellId> sorted_cell_ids(const library::Library& lib);
// The cells no instance in the library refers to (ascending); every cell
// when each one is referred to.
std::vector<ids::CellId> find_top_cells(const library::Library& lib);
// Both lower-cased; an empty filter matches every name.
bool name_matches_filter(std::string_view name, std::string_view filter);
// "* {name}" for a top cell, "  {name}" otherwise.
std::string cell_row_text(std::string_view name, bool top);

}  // namespace qel::viewer
