// Library introspection for scripts: names and structure of a hierarchy.
#include <string>

#include "bind/bind.hpp"
#include "ext/functions.hpp"
#include "ids/cell_id.hpp"
#include "library/library.hpp"

namespace qel::python::ext {

PyMethodDef cell_name_function() {
    return bind::function<[](const library::Library& lib, ids::CellId cid) -> std::string {
        const library::Cell* cell = lib.get_cell(cid);
        if (!cell) bind::raise(PyExc_KeyError, "no cell " + cid.debug_string() + " in the library");
        return cell->name;
    }>("cell_name", "lib, cid", "The name of the cell `cid` of `lib`; KeyError when the library has no such cell.");
}

}  // namespace qel::python::ext
