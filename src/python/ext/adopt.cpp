// The second module takes the engine classes from _core (bind::adopt_class),
// so a Cell made by _core is a Cell here and a Cell made here is one there.
#include "ext/adopt.hpp"

#include "bind/object.hpp"
#include "drc/source_context.hpp"
#include "geo/shape.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/instance.hpp"
#include "library/library.hpp"
#include "design/design.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

#include "drc_records.hpp"
#include "script_cell.hpp"

namespace qel::python::ext {

// Each call ties a C++ type to the class that the _core module object `core` registered under the
// given name, so the names must match _core's exactly. ScriptCell is found as "Cell",
// ViolationRecord as "DrcViolation", and the DRC records and engine classes under their own names.
// Objects made by either module then convert to the same C++ type here.
void adopt_core_classes(PyObject* core) {
    bind::adopt_class<geo::Vertex>(core, "Vertex");
    bind::adopt_class<ids::LayerId>(core, "LayerId");
    bind::adopt_class<ids::CellId>(core, "CellId");
    bind::adopt_class<geo::Orientation>(core, "Orientation");
    bind::adopt_class<geo::EndStyle>(core, "EndStyle");
    bind::adopt_class<tech::FillStyle>(core, "FillStyle");
    bind::adopt_class<tech::LayerStyle>(core, "LayerStyle");
    bind::adopt_class<tech::Technology>(core, "Technology");
    bind::adopt_class<library::Library>(core, "Library");
    bind::adopt_class<ScriptCell>(core, "Cell");
    bind::adopt_class<geo::Rectangle>(core, "Rectangle");
    bind::adopt_class<geo::Polygon>(core, "Polygon");
    bind::adopt_class<geo::Path>(core, "Path");
    bind::adopt_class<geo::Shape>(core, "Shape");
    bind::adopt_class<library::Instance>(core, "Instance");
    bind::adopt_class<design::Design>(core, "Design");
    bind::adopt_class<drc::SourceContext>(core, "SourceContext");
    bind::adopt_class<ViolationRecord>(core, "DrcViolation");
    bind::adopt_class<DrcReport>(core, "DrcReport");
    bind::adopt_class<rules::DrcResult>(core, "DrcResult");
}

}  // namespace qel::python::ext
