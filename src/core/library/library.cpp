/*
 * Implements the cell store: cells live in an identifier-keyed map with a name index beside it,
 * and take_next_id draws identifiers from the shared atomic counter for create_cell and add_cell.
 * The flattening, copying and graph helpers all walk the instance graph with an explicit frame
 * stack and a set of cells on the current path (or already entered), so a cycle ends a branch
 * instead of looping. flatten_into and copy_cell_from switch to a copy of their source when
 * reading and writing would touch the same storage.
 */
#include "library/library.hpp"

#include <unordered_set>
#include <vector>

namespace qel::library {

Library Library::with_technology(std::string library_name, tech::Technology tech) {
    Library lib(std::move(library_name));
    lib.technology = std::move(tech);
    return lib;
}

// std::atomic can be neither copied nor moved, so both constructors read the counter through
// next_id(); the moved-from library keeps its own counter value.
Library::Library(const Library& other)
    : name(other.name), technology(other.technology), cells_(other.cells_), names_(other.names_),
      next_id_(other.next_id()) {}

Library::Library(Library&& other) noexcept
    : name(std::move(other.name)), technology(std::move(other.technology)), cells_(std::move(other.cells_)),
      names_(std::move(other.names_)), next_id_(other.next_id()) {}

Library& Library::operator=(const Library& other) {
    if (this != &other) {
        name = other.name;
        technology = other.technology;
        cells_ = other.cells_;
        names_ = other.names_;
        next_id_.store(other.next_id(), std::memory_order_relaxed);
    }
    return *this;
}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        name = std::move(other.name);
        technology = std::move(other.technology);
        cells_ = std::move(other.cells_);
        names_ = std::move(other.names_);
        next_id_.store(other.next_id(), std::memory_order_relaxed);
    }
    return *this;
}

void Library::set_technology(tech::Technology tech) { technology = std::move(tech); }

std::optional<ids::LayerId> Library::layer_id_by_name(std::string_view layer_name) const {
    if (!technology) return std::nullopt;
    return technology->layer_id(layer_name);
}

ids::CellId Library::take_next_id() {
    // Identifiers are the counter truncated to 32 bits (they wrap after
    // 2^32 requests).
    return ids::CellId::Id(static_cast<uint32_t>(next_id_.fetch_add(1, std::memory_order_relaxed)));
}

ids::CellId Library::create_cell(std::string cell_name) {
    const ids::CellId id = take_next_id();
    // The name is indexed before it is moved into the Cell; a name already in use now resolves
    // here, while the older cell stays stored under its own identifier.
    names_.insert_or_assign(cell_name, id);
    cells_.insert_or_assign(id, Cell(std::move(cell_name)));
    return id;
}

ids::CellId Library::add_cell(Cell cell) {
    ids::CellId id = cell.id;
    // A cell that already carries Id(n) keeps it. Example: storing Id(7) with the counter at 3
    // raises it to 8, so later identifiers skip 7; a counter of 10 is left at 10.
    if (!id.is_detached()) {
        // Raise the counter past the stored number unless it already is.
        const uint64_t wanted = uint64_t{id.value} + 1;
        uint64_t current = next_id_.load(std::memory_order_relaxed);
        // compare_exchange_weak reloads `current` on failure, including spurious failures, so the
        // loop ends once the counter is at least `wanted`.
        while (current < wanted && !next_id_.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
        }
    } else {
        id = take_next_id();
        cell.id = id;
    }
    names_.insert_or_assign(cell.name, id);
    cells_.insert_or_assign(id, std::move(cell));
    return id;
}

const Cell* Library::get_cell(ids::CellId id) const {
    auto it = cells_.find(id);
    return it == cells_.end() ? nullptr : &it->second;
}

Cell* Library::get_cell(ids::CellId id) {
    auto it = cells_.find(id);
    return it == cells_.end() ? nullptr : &it->second;
}

std::optional<ids::CellId> Library::get_id_by_name(std::string_view cell_name) const {
    auto it = names_.find(cell_name);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

const Cell* Library::get_cell_by_name(std::string_view cell_name) const {
    const std::optional<ids::CellId> id = get_id_by_name(cell_name);
    return id ? get_cell(*id) : nullptr;
}

Cell* Library::get_cell_by_name(std::string_view cell_name) {
    const std::optional<ids::CellId> id = get_id_by_name(cell_name);
    return id ? get_cell(*id) : nullptr;
}

std::optional<Cell> Library::flatten(ids::CellId id) const {
    const Cell* source = get_cell(id);
    if (!source) return std::nullopt;
    Cell flat(source->name);
    flatten_walk(id, geo::Translate{}, flat, nullptr);  // a fresh cell cannot be one of ours
    return flat;
}

void Library::flatten_into(ids::CellId id, const geo::Translate& t, Cell& target) const {
    if (!get_cell(id)) return;
    // When the target is one of our own cells, inserting into it would
    // change what the walk reads (and invalidate iterators over its layer
    // map). Read a copy of it as it was when the call began instead.
    for (const auto& [cid, cell] : cells_) {
        // Identity is by address, so this scans every stored cell even when target is a fresh
        // cell.
        if (&cell == &target) {
            // The copy lives for the whole walk and is read in place of target wherever the walk
            // reaches it, the root included.
            const Cell before = target;
            flatten_walk(id, t, target, &before);
            return;
        }
    }
    flatten_walk(id, t, target, nullptr);
}

void Library::flatten_walk(ids::CellId id, const geo::Translate& t, Cell& target, const Cell* target_snapshot) const {
    const Cell* root = get_cell(id);
    if (!root) return;
    const auto source_of = [&](const Cell* cell) -> const Cell* {
        return (target_snapshot && cell == &target) ? target_snapshot : cell;
    };

    const auto emit = [&target](const Cell& cell, const geo::Translate& tr) {
        // Under the identity a copy equals the transformed shape (and keeps a
        // polygon's triangulation instead of recomputing it).
        const bool identity = tr == geo::Translate{};
        for (const auto& [layer_id, layer] : cell.layers()) {
            for (const geo::Shape& shape : layer.shapes()) {
                target.add_shape_unchecked(layer_id, identity ? shape : shape.transform(tr));
            }
        }
    };

    // One frame per cell on the current path: the cell to read, its identifier for on_path, its
    // accumulated placement and its next instance to visit.
    struct Frame {
        const Cell* cell;
        ids::CellId id;
        geo::Translate t;
        std::size_t next_instance = 0;
    };
    std::vector<Frame> stack;
    std::unordered_set<ids::CellId> on_path;

    root = source_of(root);
    emit(*root, t);
    stack.push_back({root, id, t});
    on_path.insert(id);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // A finished cell leaves the path, so a later sibling instance of the same cell is
        // flattened again, once per path.
        if (frame.next_instance == frame.cell->instances().size()) {
            on_path.erase(frame.id);
            stack.pop_back();
            continue;
        }
        const Instance& inst = frame.cell->instances()[frame.next_instance++];
        const Cell* child = get_cell(inst.cell_id);
        // This check is what stops a cycle: for A instancing B instancing A, A and B are each
        // emitted once and B's instance of A is skipped.
        if (!child || on_path.contains(inst.cell_id)) continue;
        child = source_of(child);
        const geo::Translate placed = frame.t + inst.translate;
        emit(*child, placed);
        stack.push_back({child, inst.cell_id, placed});  // `frame` is invalid from here on
        on_path.insert(inst.cell_id);
    }
}

ids::CellId Library::copy_cell_from(const Library& other, ids::CellId id) {
    if (&other == this) {
        // Copying within one library would read cells while storing new
        // ones; read from a snapshot instead. (Normally the name lookup below
        // already ends this case, since every stored cell's name resolves.)
        if (const Cell* source = get_cell(id)) {
            if (std::optional<ids::CellId> existing = get_id_by_name(source->name)) return *existing;
        }
        // The snapshot is a different object, so the recursive call takes the general path below,
        // reading the snapshot while this library receives the copies.
        const Library snapshot(*this);
        return copy_cell_from(snapshot, id);
    }

    const Cell* root = other.get_cell(id);
    if (!root) return id;
    // A root whose name already resolves here is not copied; its identifier here is returned.
    if (std::optional<ids::CellId> existing = get_id_by_name(root->name)) return *existing;

    // A copy is stored only once all its instances are settled, so children reach cells_ before
    // their parents.
    struct Frame {
        const Cell* source;
        ids::CellId source_id;
        Cell copy;
        std::size_t next_instance = 0;
    };
    std::vector<Frame> stack;
    std::unordered_set<ids::CellId> on_path;

    const auto begin_copy = [&](const Cell* source, ids::CellId source_id) {
        Cell copy(source->name);
        for (const auto& [layer_id, layer] : source->layers()) {
            for (const geo::Shape& shape : layer.shapes()) copy.add_shape_unchecked(layer_id, shape);
        }
        stack.push_back({source, source_id, std::move(copy)});
        on_path.insert(source_id);
    };

    begin_copy(root, id);
    while (true) {
        Frame& frame = stack.back();
        if (frame.next_instance < frame.source->instances().size()) {
            const Instance& inst = frame.source->instances()[frame.next_instance++];
            const Cell* child = other.get_cell(inst.cell_id);
            ids::CellId child_here = inst.cell_id;  // a child missing in `other` keeps its identifier
            if (child) {
                // A child already stored here under its name, including one stored earlier in this
                // same call, is reused, so a cell instanced twice is copied once.
                if (std::optional<ids::CellId> existing = get_id_by_name(child->name)) {
                    child_here = *existing;
                } else if (on_path.contains(inst.cell_id)) {
                    continue;  // cycle: leave this instance out
                } else {
                    // The parent keeps its advanced next_instance, so when the child is stored,
                    // the instance at next_instance - 1 is the one rewired to it.
                    begin_copy(child, inst.cell_id);  // `frame` is invalid from here on
                    continue;
                }
            }
            frame.copy.add_instance(Instance{inst.name, child_here, inst.translate}, *this);
            continue;
        }
        // The copy, built from Cell(name), is Detached, so add_cell gives it a new identifier
        // here; from now on its name resolves.
        const ids::CellId stored = add_cell(std::move(frame.copy));
        on_path.erase(frame.source_id);
        stack.pop_back();
        if (stack.empty()) return stored;
        Frame& parent = stack.back();
        const Instance& inst = parent.source->instances()[parent.next_instance - 1];
        parent.copy.add_instance(Instance{inst.name, stored, inst.translate}, *this);
    }
}

bool Library::reaches(ids::CellId from, ids::CellId to) const {
    if (from == to) return true;
    if (!get_cell(from)) return false;
    std::vector<ids::CellId> todo{from};
    // `seen` expands each cell once, so cycles and shared children terminate; A→B→C gives
    // reaches(A, C) true after expanding A and B.
    std::unordered_set<ids::CellId> seen{from};
    while (!todo.empty()) {
        const Cell* cell = get_cell(todo.back());
        todo.pop_back();
        // Missing cells are queued but add no edges; `to` may itself be missing and still be found
        // as an instance target.
        if (!cell) continue;
        for (const Instance& inst : cell->instances()) {
            if (inst.cell_id == to) return true;
            if (seen.insert(inst.cell_id).second) todo.push_back(inst.cell_id);
        }
    }
    return false;
}

std::vector<ids::CellId> Library::children_first(ids::CellId top) const {
    std::vector<ids::CellId> order;
    const Cell* root = get_cell(top);
    if (!root) return order;
    struct Frame {
        const Cell* cell;
        ids::CellId id;
        std::size_t next_instance = 0;
    };
    // A cell is `entered` when first reached and emitted once all of its
    // children are; an instance of an entered but not yet emitted cell is a
    // back edge (a cycle) and is ignored.
    std::unordered_set<ids::CellId> entered{top};
    std::vector<Frame> stack{{root, top}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next_instance == frame.cell->instances().size()) {
            order.push_back(frame.id);
            stack.pop_back();
            continue;
        }
        const ids::CellId child_id = frame.cell->instances()[frame.next_instance++].cell_id;
        const Cell* child = get_cell(child_id);
        // Example: T instancing A then B, with A instancing B, yields B, A, T; B is entered under
        // A, and T's own instance of B is skipped.
        if (!child || !entered.insert(child_id).second) continue;
        stack.push_back({child, child_id});  // `frame` is invalid from here on
    }
    return order;
}

}  // namespace qel::library
