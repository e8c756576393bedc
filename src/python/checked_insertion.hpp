#pragma once
// The automatic check of Cell.add_shape: the engine's incremental checker
// inserts the shape and names the violations it introduced; each leaves as
// Python warnings.warn(text, UserWarning, 3) with the engine's warning text
// (drc::insertion_warning_text), in the order the driver lists them, so
// warning filters and pytest.warns see them.
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"

#include "script_cell.hpp"

namespace qel::python {

// Requires an attached technology. Throws bind::PythonError when a warning
// is turned into an exception by a filter: the shape is in the cell by
// then, and the violations after it are not reported.
void add_shape_checked(ScriptCell& cell, ids::LayerId layer, geo::Shape shape);

}  // namespace qel::python
