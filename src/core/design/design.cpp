/*
 * Keeps the technology inside the library's own slot; technology() reads it back and throws
 * InternalError if that slot is empty.
 */
#include "design/design.hpp"

#include "errors/internal_error.hpp"

namespace qel::design {

Design::Design(tech::Technology tech, library::Library lib) : library_(std::move(lib)) {
    library_.technology = std::move(tech);
}

const tech::Technology& Design::technology() const {
    if (!library_.technology) throw InternalError("Design has no technology — use Design::new(tech, lib)");
    return *library_.technology;
}

}  // namespace qel::design
