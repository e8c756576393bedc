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

namespace qel::io::gds {

std::expected<std::vector<uint8_t>, CodecError> encode_stream(const GdsLibrary& lib);

// Writes bytes to a new file at path (replacing one that exists).
std::expected<void, CodecError> write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Encodes first, so nothing is created when the library cannot be encoded.
std::expected<void, CodecError> encode_file(const GdsLibrary& lib, const std::string& path);

}  // namespace qel::io::gds
