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
#include <vector>

#include "io/gds/codec_error.hpp"
#include "io/gds/stream_library.hpp"

namespace qel::io::gds {

std::expected<GdsLibrary, CodecError> decode_stream(std::span<const uint8_t> bytes);

// The whole content of a file, or the reason it cannot be read.
std::expected<std::vector<uint8_t>, CodecError> read_file_bytes(const std::string& path);

// read_file_bytes then decode_stream.
std::expected<GdsLibrary, CodecError> decode_file(const std::string& path);

}  // namespace qel::io::gds
