#pragma once
// A design: a library paired with the technology it is built for. The
// technology lives in the library's technology slot; the only constructor
// sets it, so a design always has one.
#include "library/library.hpp"
#include "tech/technology.hpp"

namespace qel::design {

class Design {
public:
    // Takes the library and stores `tech` in it, replacing any technology the
    // library had.
    Design(tech::Technology tech, library::Library lib);

    // The design's technology. Its absence is an internal invariant
    // violation (qel::InternalError).
    const tech::Technology& technology() const;

    const library::Library& library() const { return library_; }
    library::Library& library() { return library_; }

private:
    library::Library library_;
};

}  // namespace qel::design
