/*
 * Answers hierarchy-wide questions by walking each cell's instance list. The library's cells are
 * first sorted by identifier, and that order sets the order of top cells and of cycle-search
 * roots. The cycle search is an iterative depth-first walk whose stack of frames doubles as the
 * current path, so a found cycle is read straight off the stack. The hierarchy box is built
 * bottom-up in the order given by Library::children_first: each cell's box joins its own shapes
 * with its children's boxes, placed by each instance's transform.
 */
#include "library/hierarchy.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace qel::library {

std::vector<ids::CellId> cells_in_order(const Library& lib) {
    std::vector<ids::CellId> order;
    order.reserve(lib.cells().size());
    for (const auto& [id, cell] : lib.cells()) order.push_back(id);
    // Sorting by identifier gives library order, since identifiers come from the library's
    // counter.
    std::sort(order.begin(), order.end(), [](ids::CellId a, ids::CellId b) { return a.value < b.value; });
    return order;
}

std::vector<ids::CellId> top_cells(const Library& lib) {
    // Every referenced id counts, including a cell's reference to itself, so a self-instantiating
    // cell is not a top cell.
    std::unordered_set<ids::CellId> used;
    for (const auto& [id, cell] : lib.cells())
        for (const Instance& inst : cell.instances()) used.insert(inst.cell_id);
    std::vector<ids::CellId> tops;
    for (ids::CellId id : cells_in_order(lib))
        if (!used.contains(id)) tops.push_back(id);
    return tops;
}

std::optional<std::vector<ids::CellId>> find_cycle(const Library& lib, std::optional<ids::CellId> from) {
    // Depth-first search with three states per cell: unseen, on the current
    // path, finished. An instance of a cell on the path closes a cycle.
    enum class State : uint8_t { OnPath, Done };
    // A cell missing from the map is unseen; the map holds only the two visited states.
    std::unordered_map<ids::CellId, State> state;
    struct Frame {
        const Cell* cell;
        ids::CellId id;
        std::size_t next_instance = 0;
    };
    std::vector<Frame> stack;
    // With `from`, the search covers only what that cell reaches; otherwise every stored cell is
    // tried as a root.
    const std::vector<ids::CellId> roots = from ? std::vector<ids::CellId>{*from} : cells_in_order(lib);
    for (ids::CellId root : roots) {
        const Cell* cell = lib.get_cell(root);
        // The stack is empty between roots, so a root already in the map is Done and its whole
        // subtree has been searched.
        if (!cell || state.contains(root)) continue;
        state[root] = State::OnPath;
        stack.push_back({cell, root});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // Every instance of this cell has been followed, so it leaves the path.
            if (frame.next_instance == frame.cell->instances().size()) {
                state[frame.id] = State::Done;
                stack.pop_back();
                continue;
            }
            const ids::CellId child_id = frame.cell->instances()[frame.next_instance++].cell_id;
            const Cell* child = lib.get_cell(child_id);
            // An instance of a cell the library does not hold is skipped.
            if (!child) continue;
            auto it = state.find(child_id);
            if (it == state.end()) {
                state[child_id] = State::OnPath;
                stack.push_back({child, child_id});  // `frame` is invalid from here on
                continue;
            }
            // A finished cell was fully explored without closing a cycle back to the current path.
            if (it->second == State::Done) continue;
            // The path from child_id down to the current cell, and back.
            std::vector<ids::CellId> cycle;
            // The child is on the path, so it is on the stack: with stack A, B and B instantiating
            // A, the cycle is A, B, A.
            auto start = std::find_if(stack.begin(), stack.end(), [&](const Frame& f) { return f.id == child_id; });
            for (auto f = start; f != stack.end(); ++f) cycle.push_back(f->id);
            cycle.push_back(child_id);
            return cycle;
        }
    }
    return std::nullopt;
}

geo::AABB own_box(const Cell& cell) {
    geo::AABB box = geo::AABB::empty();
    for (const auto& [layer_id, layer] : cell.layers())
        for (const geo::Shape& shape : layer.shapes()) box = geo::AABB::unite(box, shape.aabb());
    return box;
}

std::optional<geo::AABB> hierarchy_box(const Library& lib, ids::CellId id) {
    if (!lib.get_cell(id)) return std::nullopt;
    // Children come first, so each instance's child box is known when its
    // parent is reached; a child not yet known closes a cycle and is skipped.
    std::unordered_map<ids::CellId, geo::AABB> boxes;
    for (ids::CellId cid : lib.children_first(id)) {
        const Cell& cell = *lib.get_cell(cid);
        geo::AABB box = own_box(cell);
        for (const Instance& inst : cell.instances()) {
            auto it = boxes.find(inst.cell_id);
            // A child with no shapes anywhere below it adds nothing.
            if (it == boxes.end() || it->second.is_empty()) continue;
            box = geo::AABB::unite(box, it->second.transform(inst.translate));
        }
        boxes.emplace(cid, box);
    }
    return boxes.at(id);
}

}  // namespace qel::library
