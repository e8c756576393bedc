// Orientation and EndStyle: enumeration classes (bind/enum.hpp).
#include "bind/enum.hpp"
#include "classes.hpp"
#include "geo/orientation.hpp"
#include "geo/path.hpp"

namespace qel::python {

using geo::EndStyle;
using geo::Orientation;

// Each Python member carries the engine enumerator's own name, so Orientation.MX90 in a script is
// geo::Orientation::MX90. All eight enumerators get a member.
PyTypeObject* make_orientation_class() {
    return bind::Enum<Orientation>("Orientation", {{"R0", Orientation::R0},
                                                   {"R90", Orientation::R90},
                                                   {"R180", Orientation::R180},
                                                   {"R270", Orientation::R270},
                                                   {"MX", Orientation::MX},
                                                   {"MX90", Orientation::MX90},
                                                   {"MX180", Orientation::MX180},
                                                   {"MX270", Orientation::MX270}})
        .build();
}

// Same naming rule: the three members map one to one onto geo::EndStyle.
PyTypeObject* make_end_style_class() {
    return bind::Enum<EndStyle>("EndStyle", {{"Butt", EndStyle::Butt},
                                             {"Round", EndStyle::Round},
                                             {"Square", EndStyle::Square}})
        .build();
}

}  // namespace qel::python
