#pragma once
// The DRC driver: every enabled rule of a technology, plus the implicit grid
// and angle rules, against one cell's own shapes (instances are not
// expanded; flatten first to check a hierarchy).
//
// Order of the result: implicit grid violations (one rule "grid.L" per
// layer key of the cell, when the technology's grid is not 0), implicit
// angle violations (one rule "angle.L" per layer key whose layer number has
// no enabled intra-layer Angle rule), then the technology's rules in their
// order, each check's findings in the order it found them. Rules that
// cannot be evaluated are listed in `skipped` with the reason.
#include "rules/drc_result.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

namespace qel::drc::checks {

rules::DrcResult run_drc(const library::Cell& cell, const tech::Technology& tech);

}  // namespace qel::drc::checks
