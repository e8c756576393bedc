#pragma once
// Layout database -> GDSII stream.
//
// One structure per stored cell (cells sharing a name included), in
// identifier order; layers in (layer, datatype) order, shapes in order.
// Rectangles and polygons become closed BOUNDARY outlines, paths PATH
// elements with WIDTH and PATHTYPE 0/1/2, instances SREFs with STRANS (the
// reflection flag and ANGLE 90/180/270; no magnification). Instance names
// are not written. UNITS are (1/N, 1e-6/N) for N database units per
// micrometre.
#include <cstdint>
#include <expected>
#include <string>

#include "design/design.hpp"
#include "io/gds/stream_library.hpp"
#include "io/interrupt.hpp"
#include "io/io_error.hpp"
#include "library/library.hpp"

namespace qel::io::gds {

class GdsWriter {
public:
    // N = the design technology's dbu_per_um. Conversion failures are
    // returned as they are; encoding and file failures are GdsWrite
    // "Failed to save GDS file: <reason>". The file is created only once the
    // whole stream is encoded, so a failed conversion creates nothing; it is
    // written to a temporary file beside the target and renamed over it
    // only when complete, so a failure never harms a file already there.
    // The interrupt is asked while encoding and writing.
    static std::expected<void, IoError> write_file(const design::Design& design, const std::string& path,
                                                   Interrupt interrupt = {});

    // Fails with GdsConversion "Referenced CellId Id(n) not found in
    // library" when an instance refers to a cell that is not stored, and
    // with GdsConversion "two cells are named '<name>' ..." when two stored
    // cells share a name: GDSII identifies a structure by its name, so one
    // of them would be lost to every reader.
    static std::expected<GdsLibrary, IoError> convert_library(const design::Design& design, uint32_t dbu_per_um);
    static std::expected<GdsLibrary, IoError> convert_library(const library::Library& lib, uint32_t dbu_per_um);
};

}  // namespace qel::io::gds
