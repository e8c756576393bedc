#pragma once
// Checking a whole hierarchy: the rules of a technology over everything
// below a top cell, in the top cell's coordinates, with each distinct cell's
// work done once.
//
// The result equals, as a set of violations, run_drc on the flattened top
// cell (Library::flatten), up to rounding in the last bits of measured
// values and region vertices (the checks compute in absolute coordinates)
// and the choice between equally near edge pairs of a spacing finding.
// The checks are local: width and enclosure judge islands (shapes whose
// boxes touch, transitively, unioned) one at a time, spacing pairs islands
// whose boxes come closer than its threshold, and the grid and angle checks
// look at one shape at a time. So with h the largest spacing threshold (the
// rule reach), an instance whose box, grown by h, meets no other shape or
// instance box of its parent (an isolated instance) contributes exactly the
// findings of its own hierarchy, moved by its placement. Those are computed
// once per (cell, orientation, offset modulo the grids' common period) and
// placed per instance. An instance that meets something is opened (its
// shapes and instances take its place, again until nothing changes), so
// only shapes are left besides isolated instances; those shapes form one
// context cell, checked in place. Implicit grid and angle rules are run per layer key
// of the whole hierarchy, in the order the flattened cell's layer map
// holds them (the checks gather the datatypes of a layer number in that
// order, and a spacing finding is reported on the first of its regions).
//
// Order of the result: by rule (the implicit grid rules, the implicit angle
// rules, then the technology's rules in their order), then by position
// (the geometry's coordinates), then layer and message. `skipped` is
// run_drc's.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "ids/cell_id.hpp"
#include "io/interrupt.hpp"
#include "library/library.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

namespace qel::drc {

// Called after each distinct (cell, placement class) is checked: how many
// are done, how many are known so far, and the cell's name.
using DesignProgress = std::function<void(std::size_t done, std::size_t known, std::string_view cell)>;

// How a context cell (the shapes checked in place) is checked: run_drc's
// findings in any order, or an error text that ends the check. Empty:
// run_drc itself (a caller passes the tiled check to use several threads).
using ContextCheck =
    std::function<std::expected<std::vector<rules::Violation>, std::string>(const library::Cell& context)>;

// An error text when `top` is not stored, its hierarchy is cyclic, or
// `interrupt` asked to stop (it is asked after each checked class).
std::expected<rules::DrcResult, std::string> check_design(const library::Library& lib, ids::CellId top,
                                                          const tech::Technology& tech,
                                                          const DesignProgress& progress = {},
                                                          io::Interrupt interrupt = {},
                                                          const ContextCheck& check_context = {});

// The reach h above: the largest enabled MinSpacing threshold (0 without).
uint32_t rule_reach(const tech::Technology& tech);

// Sorts violations into the order documented above.
void sort_violations(std::vector<rules::Violation>& violations, const tech::Technology& tech);

}  // namespace qel::drc
