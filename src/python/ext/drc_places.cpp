// Where DRC findings are: the box of each violation's geometry, for scripts
// that compare, plot or zoom to findings.
#include <variant>

#include "bind/bind.hpp"
#include "ext/functions.hpp"
#include "rules/drc_result.hpp"
#include "util/saturate.hpp"

namespace qel::python::ext {
namespace {

// Holds the minimum corner (x0, y0) and the maximum corner (x1, y1) in the violation's integer
// coordinates; a point gives a box of zero size.
struct Box {
    int32_t x0, y0, x1, y1;
};

// Picks the box by the variant's alternative. An edge is put in order with min and max, so the
// edge (5, 2)-(1, 7) gives (1, 2, 5, 7). Any geometry that is not a point or an edge is read as a
// region.
Box box_of(const rules::ViolationGeometry& g) {
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) return {p->x, p->y, p->x, p->y};
    if (const auto* e = std::get_if<rules::ViolationEdge>(&g))
        return {std::min(e->x0, e->x1), std::min(e->y0, e->y1), std::max(e->x0, e->x1), std::max(e->y0, e->y1)};
    const geo::PolygonF64& poly = std::get<rules::ViolationRegion>(g).polygon;
    // A region with no vertices gives (0, 0, 0, 0) and does not ask the polygon for its bounding
    // box.
    if (poly.vertices().empty()) return {0, 0, 0, 0};
    const geo::AABB b = poly.aabb();
    return {b.min.x, b.min.y, b.max.x, b.max.y};
}

}  // namespace

PyMethodDef violation_boxes_function() {
    return bind::function<[](const rules::DrcResult& result) -> bind::Ref {
        // The list is created with one slot per violation and filled by index, so entry i is the
        // box of violations[i].
        bind::Ref list = bind::Ref::checked(PyList_New(static_cast<Py_ssize_t>(result.violations.size())));
        Py_ssize_t i = 0;
        for (const rules::Violation& v : result.violations) {
            const Box b = box_of(v.location.geometry);
            PyList_SET_ITEM(list.get(), i++, bind::Ref::checked(Py_BuildValue("(iiii)", b.x0, b.y0, b.x1, b.y1)).release());
        }
        return list;
    }>("violation_boxes", "result",
       "The box (x0, y0, x1, y1) of each violation's geometry, in the result's order: a point's own position, an "
       "edge's two ends, a region's bounding box.");
}

}  // namespace qel::python::ext
