#pragma once
// PNG encoding of an RGBA picture (8 bits a channel, no interlace), the
// form pictures leave the kit in. zlib does the compression.
#include <cstdint>
#include <span>
#include <vector>

namespace qel::viewer {

// `pixels` holds width x height packed straight-alpha RGBA pixels (red in
// the lowest byte), rows top to bottom. Empty output for a size below 1 or
// too few pixels.
std::vector<uint8_t> encode_png(int width, int height, std::span<const uint32_t> pixels);

}  // namespace qel::viewer
