#pragma once
// Encoding a GdsLibrary as a GDSII stream, and writing it to a file.
// Records come in the order the format prescribes; optional values are
// written only when present. An element refers to its structure's pools by
// index; a range outside a pool is reported, never read.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "io/gds/codec_error.hpp"
#include "io/gds/stream_library.hpp"
#include "io/interrupt.hpp"

namespace qel::io::gds {

// The interrupt is asked every few thousand elements; a stop fails with
// "interrupted".
std::expected<std::vector<uint8_t>, CodecError> encode_stream(const GdsLibrary& lib, Interrupt interrupt = {});

// Writes bytes to the file at path through a temporary file in the same
// folder (io/replace_file.hpp): a file already there is replaced only once
// the new one is complete, and kept as it was on any failure.
std::expected<void, CodecError> write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                                 Interrupt interrupt = {});

// Encodes first, so nothing is created when the library cannot be encoded.
std::expected<void, CodecError> encode_file(const GdsLibrary& lib, const std::string& path, Interrupt interrupt = {});

}  // namespace qel::io::gds
