/*
 * Writes a PNG from packed RGBA pixels. Each row is filtered (none on the first row, "up" on the
 * rest), and the rows are compressed in one call to zlib's compress2 at level 6. The result is
 * framed as the signature, then IHDR, one IDAT and IEND. Each chunk carries a big-endian length
 * and a CRC-32 of its type and data.
 */
#include "viewer/png_encode.hpp"

#include <array>
#include <string_view>

#include <zlib.h>

namespace qel::viewer {

namespace {

// Big-endian, as PNG requires: 800 becomes 00 00 03 20.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                           static_cast<uint8_t>(v)});
}

// Length, type, data, CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    // The CRC starts after the length field, so it covers only the type and the data.
    const size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encode_png(int width, int height, std::span<const uint32_t> pixels) {
    // The size product is taken in size_t so large sides do not overflow int.
    if (width < 1 || height < 1 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
    // Each row: filter byte, then RGBA. The "up" filter (each byte minus the
    // byte above) turns the long runs of a layout picture's rows into zeros.
    const size_t row_bytes = static_cast<size_t>(width) * 4 + 1;
    std::vector<uint8_t> raw(row_bytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + static_cast<size_t>(y) * row_bytes;
        // Filter type 0 (none) on the first row, which has nothing above it, and 2 (up) on every
        // other row.
        row[0] = y == 0 ? 0 : 2;
        const uint32_t* in = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        const uint32_t* above = y == 0 ? nullptr : in - width;
        for (int x = 0; x < width; ++x) {
            uint32_t p = in[x];
            if (above) {
                const uint32_t q = above[x];
                // Per byte, modulo 256.
                p = ((p | 0x80808080u) - (q & 0x7F7F7F7Fu)) ^ ((p ^ ~q) & 0x80808080u);
            }
            uint8_t* px = row + 1 + static_cast<size_t>(x) * 4;
            // Red from the lowest byte first, so the file holds R, G, B, A in order.
            px[0] = static_cast<uint8_t>(p);
            px[1] = static_cast<uint8_t>(p >> 8);
            px[2] = static_cast<uint8_t>(p >> 16);
            px[3] = static_cast<uint8_t>(p >> 24);
        }
    }
    // compressBound is zlib's worst-case size; the buffer is trimmed to the real size afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    // A zlib failure returns empty output, the same as bad input.
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
    packed.resize(packed_size);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    // IEND carries no data, only its length, type and CRC.
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace qel::viewer
