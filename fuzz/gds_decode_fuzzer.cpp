// libFuzzer target: the GDSII stream codec. Any byte string is decoded; a
// stream that decodes must encode again and decode to the same library
// value (nothing the decoder accepts is lost or changed by the encoder).
#include <cstddef>
#include <cstdint>
#include <span>

#include "io/gds/stream_decoder.hpp"
#include "io/gds/stream_encoder.hpp"

using namespace qel::io::gds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto lib = decode_stream(std::span<const uint8_t>(data, size));
    if (!lib) return 0;
    auto bytes = encode_stream(*lib);
    if (!bytes) __builtin_trap();  // a decoded library always encodes
    auto again = decode_stream(*bytes);
    if (!again || !(*again == *lib)) __builtin_trap();
    return 0;
}
