/*
 * Keeps the technology inside the library: the constructor stores it there, replacing any the
 * library already held, and technology() throws InternalError when none is present.
 */
#include "project/design.hpp"

#include "errors/internal_error.hpp"

namespace qel::project {

Design::Design(Technology tech, library::Library lib) : library_(std::move(lib)) {
    library_.technology = std::move(tech);
}

const Technology& Design::technology() const {
    if (!library_.technology) throw InternalError("Design has no technology — use Design::new(tech, lib)");
    return *library_.technology;
}

}  // namespace qel::project
