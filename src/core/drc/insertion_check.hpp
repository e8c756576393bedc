#pragma once
// The automatic check of a checked shape insertion: run the DRC driver
// before and after the insertion and report every violation the new shape
// introduces, once each.
//
// Two violations are the same exactly when their fingerprints are equal:
// "rule|layer:datatype|other layer:datatype or -|message|actual with three
// decimals". The location is not part of it, so a new finding identical in
// rule, layers, message and value to an old one is not reported again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rules/drc_result.hpp"
#include "rules/violation.hpp"
#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::drc {

// "M1.S.1|1:0|-|spacing 80.00 DBU on layer M1 (min 100)|80.000"
std::string violation_fingerprint(const rules::Violation& v);

// "DRC [M1.S.1] L1:0  actual=80  required=100  — spacing 80.00 DBU on layer
// M1 (min 100)" (" ↔ L{layer}:{datatype}" after the first layer for
// two-layer findings; actual in its shortest form).
std::string insertion_warning_text(const rules::Violation& v);

// The automatic check of a checked insertion: inserts the shape the way an
// unchecked insertion does (add_shape_unchecked) and returns the violations
// it introduced, in the order the driver's result after the insertion lists
// them (the answer of two full driver runs, before and after). It holds
// the fingerprints of the cell's current result and recomputes only what
// the new shape can change (each rule's reach, drc/rule_table.hpp). It
// recognises a cell or technology that changed behind its back (cell
// version, rule revision, identity) and then starts over with a full run
// (so does a copy of the checker).
class InsertionChecker {
public:
    InsertionChecker();
    ~InsertionChecker();
    InsertionChecker(const InsertionChecker&);
    InsertionChecker& operator=(const InsertionChecker&);
    InsertionChecker(InsertionChecker&&) noexcept;
    InsertionChecker& operator=(InsertionChecker&&) noexcept;

    std::vector<rules::Violation> insert_and_check(library::Cell& cell, const tech::Technology& tech,
                                            ids::LayerId layer, geo::Shape shape);
    // Whether the last call took the incremental path (the answer is the
    // same either way; tests read it to know both paths ran).
    bool last_was_incremental() const { return last_incremental_; }

    // Forget everything. Call it when the technology was replaced or
    // changed in a way its rule revision does not count (names, grid).
    void reset();

    struct State;

private:
    std::unique_ptr<State> state_;
    bool last_incremental_ = false;
};

}  // namespace qel::drc
