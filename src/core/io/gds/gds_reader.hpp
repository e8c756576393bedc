#pragma once
// GDSII stream -> layout database.
//
// BOUNDARY becomes a polygon of all its points as stored (closing point
// included), PATH a path (PATHTYPE 1 round, 2 square, anything else butt;
// no WIDTH means width 0), BOX the rectangle spanning its five points, SREF
// an instance named "{SNAME}_{k}" (k = instances the cell already holds)
// with its orientation taken from STRANS/ANGLE. AREF, TEXT and NODE
// elements, properties, element flags and magnification are dropped, as are
// references to structures the file does not define.
//
// Every structure is created first, in file order (the first gets Id(0)),
// and each is stored under its own identifier, even when several share a
// name: the name then resolves to the last of them, and so do references
// to it, wherever they stand in the file. Reference cycles are kept as they
// are (an instance only places its child's keep-out boundary as it is at
// that moment, so nothing recurses).
//
// The scale returned beside the library counts database units per
// micrometre (1000 for a 1 nm database unit), computed from the size of a
// database unit in metres; it is what GdsWriter takes as dbu_per_um, so
// reading a file and writing it back keeps its units. UNITS that are 0 or
// below, or that give a scale outside 1..4294967295, are refused rather
// than saturated into some other scale.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "geo/orientation.hpp"
#include "io/gds/stream_library.hpp"
#include "io/interrupt.hpp"
#include "io/io_error.hpp"
#include "library/library.hpp"

namespace qel::io::gds {

struct GdsReadResult {
    library::Library library;
    uint32_t scale = 0;  // database units per micrometre
};

class GdsReader {
public:
    // Failures are GdsRead "Failed to load GDS file: <reason>". The path is
    // taken as raw file-system bytes; only a regular file of at most
    // kMaxGdsFileBytes is read. The interrupt is asked during the read and
    // the decoding; a stop fails with the reason "interrupted".
    static std::expected<GdsReadResult, IoError> read_file(const std::string& path, Interrupt interrupt = {});
    // read_file's work on a stream already in memory: the records go straight
    // into cells, with the same results and messages as read_file.
    static std::expected<GdsReadResult, IoError> read_bytes(std::span<const uint8_t> bytes, Interrupt interrupt = {});
    // Invalid UNITS fail with GdsConversion.
    static std::expected<GdsReadResult, IoError> convert_library(const GdsLibrary& gds);

    // round(1e-6 / metres per database unit), halves away from zero,
    // saturated to 32 bits (NaN and negative values give 0).
    static uint32_t scale_of(const GdsLibrary& gds);
    // scale_of for valid UNITS, or the reason they are not: both values must
    // be positive and the scale within 1..4294967295.
    static std::expected<uint32_t, std::string> checked_scale_of(const GdsLibrary& gds);
    // No STRANS gives R0; otherwise the ANGLE (0 when absent or NaN),
    // truncated towards zero, picks one of the eight orientations; angles
    // other than 0, 90, 180 and 270 give R0 (a reflection is dropped then).
    static geo::Orientation orientation_of(std::optional<uint16_t> strans, std::optional<double> angle);
};

}  // namespace qel::io::gds
