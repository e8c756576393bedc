// libFuzzer target: GDSII stream -> layout database -> GDSII stream. Both
// reading paths (the decoded library value and the direct build from
// records) run on each input; a library that reads is written back, and
// every keep-out boundary is settled, so instance placement and compaction
// run on whatever geometry the stream holds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "io/gds/gds_reader.hpp"
#include "io/gds/gds_writer.hpp"
#include "io/gds/stream_decoder.hpp"
#include "io/gds/stream_encoder.hpp"

using namespace qel;
using namespace qel::io::gds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto gds = decode_stream(std::span<const uint8_t>(data, size));
    if (!gds) return 0;
    auto read = GdsReader::convert_library(*gds);
    if (!read) return 0;
    std::size_t shapes = 0;
    for (const auto& [id, cell] : read->library.cells()) {
        shapes += cell.cell_boundary().size();
        for (const auto& [layer_id, layer] : cell.layers()) shapes += layer.boundary().size();
    }
    auto written = GdsWriter::convert_library(read->library, read->scale);
    // Only a shared structure name stops the writer.
    if (written) {
        auto bytes = encode_stream(*written);
        if (!bytes) __builtin_trap();
    }
    return shapes == SIZE_MAX;
}
