#pragma once
// The one table of what design-rule checking does with each rule kind, per
// scope: the check over a whole cell, the reason a rule is not evaluated,
// how far a new shape can change the rule's findings (its reach) and the
// check over the shapes gathered within that reach. The driver
// (checks/run_drc) and the insertion check (insertion_check) both read it,
// so a new kind is one more row here and nothing else; another reading of
// the rules (tech::RuleReading) is another table of the same rows, chosen
// where kind_row looks a row up. The implicit grid and angle rules the
// driver adds to every technology's are built here too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "rules/rule.hpp"
#include "rules/rule_kind.hpp"
#include "rules/violation.hpp"
#include "tech/rule_reading.hpp"
#include "tech/technology.hpp"

namespace qel::drc {

namespace checks {
class IslandStore;
}

// How far a new shape can change a rule's findings: what the insertion
// check must gather around it to recompute them.
enum class Reach : uint8_t {
    // The new shape's own findings (each shape is judged alone).
    Shape,
    // The island of touching shapes the new shape belongs to.
    Island,
    // That island and every island within the rule's distance of it, whole.
    IslandsNear,
    // The shapes of the other layer within the rule's distance of the new
    // shape (the new shape's pairs; a layer number shared by both sides
    // reads one list).
    ShapesNear,
    // The islands of both layers that overlap the new shape's island, whole.
    Overlapping,
    // The new shape's island and every island of either layer within the
    // rule's distance of it, whole (a layer number shared by both sides
    // reads one list).
    IslandsNearBothLayers,
};

// What a local recheck is given: the primary layer's shapes and, for a
// two-layer rule, the other layer's, each in the order the layer gathers
// them. `same_list`: the two layers share their number, and `other` is
// `primary`.
struct GatheredShapes {
    std::span<const geo::Shape> primary;
    std::span<const geo::Shape> other;
    bool same_list = false;
};

using CellCheck = std::vector<rules::Violation> (*)(const library::Cell& cell, const tech::Technology& tech,
                                                    const rules::DRCRule& rule);
using LocalCheck = std::vector<rules::Violation> (*)(const GatheredShapes& shapes, std::string_view cell_name,
                                                     const tech::Technology& tech, const rules::DRCRule& rule);
// The check over a whole cell that takes the merged layers it reads from
// the run's store (drc/checks/foundry_islands), shared with the run's
// other checks of those layers.
using StoreCheck = std::vector<rules::Violation> (*)(const library::Cell& cell, checks::IslandStore& store,
                                                     const tech::Technology& tech, const rules::DRCRule& rule);
// The layer numbers a StoreCheck takes from the store, once per take.
using StoreReads = std::vector<uint16_t> (*)(const rules::DRCRule& rule);
// The reason a rule of this row is listed as skipped, or nothing when it
// is evaluated.
using SkipReason = std::optional<std::string> (*)(const rules::DRCRule& rule);

// One scope of one kind. With no check, a rule is skipped when `skip`
// gives a reason and ignored otherwise (no finding, not listed as skipped).
struct ScopeRow {
    CellCheck check = nullptr;
    SkipReason skip = nullptr;
    Reach reach = Reach::Shape;
    LocalCheck recheck = nullptr;
    // The same check as `check`, reading its layers from a run's store,
    // and what it takes from it (both or neither).
    StoreCheck with_store = nullptr;
    StoreReads store_reads = nullptr;
};

struct KindRow {
    rules::RuleKind::Tag tag;
    ScopeRow intra;
    ScopeRow inter;
};

// The row of a kind, and the scope row a rule falls under.
// Under the foundry reading the rows of drc/foundry_rule_table.
const KindRow& kind_row(rules::RuleKind::Tag tag, tech::RuleReading reading = tech::RuleReading::Classic);
const ScopeRow& scope_row(const rules::DRCRule& rule, tech::RuleReading reading = tech::RuleReading::Classic);

// Why the driver does not evaluate this (enabled) technology rule, or
// nothing when it does (or ignores it: see `evaluated`).
std::optional<std::string> skip_reason(const rules::DRCRule& rule,
                                       tech::RuleReading reading = tech::RuleReading::Classic);
// True when the driver runs the rule's check.
bool evaluated(const rules::DRCRule& rule, tech::RuleReading reading = tech::RuleReading::Classic);

// The implicit rules of a cell whose layer map holds `keys` (in that
// order): "grid.L" (GridAlignment of the technology's DRC grid, one per
// key, when the grid is not 0), then "angle.L" (45-degree multiples, one per
// key whose layer number L has no enabled intra-layer Angle rule). All
// intra-layer on their key, severity Error.
std::vector<rules::DRCRule> implicit_rules(std::span<const ids::LayerId> keys, const tech::Technology& tech);

}  // namespace qel::drc
