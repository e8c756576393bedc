/*
 * Builds the left panel's cell list from a library: a total order on CellIds with detached ids
 * first, top cells found by counting instance references, an ASCII case-insensitive substring
 * filter and the row text with its top marker.
 */
#include "viewer/cell_list.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

namespace qel::viewer {

// Two detached ids are never less than each other, so they compare equivalent; attached ids order
// by value.
bool cell_id_less(ids::CellId a, ids::CellId b) {
    if (a.detached != b.detached) return a.detached;  // Detached sorts first
    return !a.detached && a.value < b.value;
}

std::vector<ids::CellId> sorted_cell_ids(const library::Library& lib) {
    std::vector<ids::CellId> ids;
    ids.reserve(lib.cells().size());
    for (const auto& [id, cell] : lib.cells()) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), cell_id_less);
    return ids;
}

std::vector<ids::CellId> find_top_cells(const library::Library& lib) {
    // Only whether a cell is referenced matters; the counts themselves are never read.
    std::unordered_map<ids::CellId, size_t> refs;
    for (const auto& [id, cell] : lib.cells())
        for (const library::Instance& inst : cell.instances()) ++refs[inst.cell_id];
    std::vector<ids::CellId> top;
    for (ids::CellId id : sorted_cell_ids(lib))
        if (!refs.contains(id)) top.push_back(id);
    // When every cell is referenced (for example by a cycle), the whole list is offered as top
    // cells.
    if (top.empty()) top = sorted_cell_ids(lib);
    return top;
}

namespace {
// Only ASCII A–Z are lowered; other bytes, including UTF-8 sequences, must match exactly.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
}  // namespace

bool name_matches_filter(std::string_view name, std::string_view filter) {
    if (filter.empty()) return true;
    return lower(name).find(lower(filter)) != std::string::npos;
}

std::string cell_row_text(std::string_view name, bool top) {
    return fmt::format("{}{}", top ? "* " : "  ", name);
}

}  // namespace qel::viewer
