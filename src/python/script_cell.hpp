#pragma once
// What the Python Cell class holds: the engine cell plus what only scripts
// attach to it, namely an optional technology (the cell's own copy, read by
// shape insertion, the rule lookups, layer-name resolution and placement)
// and the automatic-check switch of add_shape (with the check's state). No
// extra is part of the engine cell: a library stores only `cell`.
#include <optional>

#include "drc/insertion_check.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "placement/anchor_lookup.hpp"
#include "tech/technology.hpp"

#include "args.hpp"

namespace qel::python {

struct ScriptCell {
    library::Cell cell;
    std::optional<tech::Technology> tech;
    bool auto_check = true;
    // The state of add_shape's automatic check (fingerprints of the cell's
    // current findings); it notices any other change of the cell and starts
    // over, and is reset when the technology is replaced.
    drc::InsertionChecker checker;
    // Finds the shape a Shape anchor of place_relative stands for (kept
    // beside the cell so that repeated placements stay fast; never copied).
    placement::AnchorLookup anchors;
};

// Cell.add_shape: the insertion with its automatic check (`check` None
// defers to auto_check). Other methods that add through the checked path
// (add_shape_with_enclosure) call it too.
void cell_add_shape(ScriptCell& cell, ids::LayerId layer, geo::Shape shape, std::optional<bool> check);

// A LayerArg as the cell understands it: a LayerId as given, a name looked
// up in the attached technology (name first, then abbreviation). Raises
// ValueError
//   cannot resolve layer name "M1": attach a Technology first via
//   cell.attach_tech(tech) or Cell(name, tech=tech)
// without a technology (one line), and
//   layer "M9" not found in the attached Technology
// for a name the technology does not know.
ids::LayerId resolve_layer(const ScriptCell& cell, const LayerArg& layer);

}  // namespace qel::python
