#pragma once
// Decoding a whole GDSII stream held in memory into a GdsLibrary.
//
// Grammar (records in brackets are optional, unknown record numbers are
// skipped wherever they appear, bytes after ENDLIB are ignored):
//   HEADER BGNLIB {library records} LIBNAME {library records} UNITS
//   {BGNSTR STRNAME [STRCLASS] {element} ENDSTR} ENDLIB
//   element: BOUNDARY|PATH|SREF|AREF|TEXT|NODE|BOX {element records}
//            {PROPATTR PROPVALUE} ENDEL
// The records of an element may come in any order; consecutive XY records
// add up (the convention for outlines of more than 8191 points). Each
// element kind must carry the records the format requires of it (for
// example LAYER, DATATYPE and XY for a BOUNDARY, exactly one point for an
// SREF, three for an AREF, five for a BOX).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/gds/codec_error.hpp"
#include "io/gds/stream_library.hpp"
#include "io/input_file.hpp"
#include "io/interrupt.hpp"

namespace qel::io::gds {

std::expected<GdsLibrary, CodecError> decode_stream(std::span<const uint8_t> bytes);

// Receives the decoded stream piece by piece, so that a reader can build its
// own data without the intermediate library value. The element passed has
// first_point = first_property = 0 and point_count / property_count giving
// the sizes of the spans; its string field is kNoString when it has no SNAME
// or STRING, and `string` is that text otherwise. The spans and views are
// valid during the call only (the string views the input buffer).
class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    // Once, before the first structure: a library without structures.
    virtual void header(const GdsLibrary& header) = 0;
    virtual void begin_structure(std::string_view name, const GdsTimes& times) = 0;
    virtual void element(const GdsElement& element, std::span<const geo::Vertex> points,
                         std::span<const GdsProperty> properties, std::string_view string) = 0;
    virtual void end_structure() = 0;
};

// Decodes into the sink. On failure the sink may have seen part of the
// stream; the caller discards what it built. The interrupt is asked every
// few thousand records; a stop fails with "interrupted".
std::expected<void, CodecError> decode_stream(std::span<const uint8_t> bytes, DecodeSink& sink,
                                              Interrupt interrupt = {});

// The STRNAME of every structure in file order, found by walking the record
// headers only (no validation: decode_stream judges the stream). The views
// point into bytes.
std::vector<std::string_view> structure_names(std::span<const uint8_t> bytes);

// Files larger than this are refused unread (a GDSII file of a whole chip
// is a few gigabytes at most; the cap keeps a wrong path from exhausting
// memory). Only regular files are read.
inline constexpr std::uintmax_t kMaxGdsFileBytes = std::uintmax_t{4} << 30;

// The whole content of a regular file, or the reason it cannot be read.
std::expected<FileBytes, CodecError> read_file_bytes(const std::string& path, Interrupt interrupt = {});

// read_file_bytes then decode_stream.
std::expected<GdsLibrary, CodecError> decode_file(const std::string& path);

}  // namespace qel::io::gds
