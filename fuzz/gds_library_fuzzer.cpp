// libFuzzer target: GDSII stream -> layout database -> GDSII stream. Both
// reading paths run on each input: the decoded library value converted
// into cells, and the direct build from records that read_gds_file uses.
// They must agree on success and on what they built. A library that reads
// is written back, and every keep-out boundary is settled, so instance
// placement and compaction run on whatever geometry the stream holds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "io/gds/gds_reader.hpp"
#include "io/gds/gds_writer.hpp"
#include "io/gds/stream_decoder.hpp"
#include "io/gds/stream_encoder.hpp"

using namespace qel;
using namespace qel::io::gds;

namespace {

// What a reading built, per cell name (several cells may share one): the
// instance count, the cell boundary's size and each layer's shape count.
using Fingerprint = std::multimap<std::string, std::vector<std::size_t>>;

Fingerprint fingerprint(const library::Library& lib) {
    Fingerprint out;
    for (const auto& [id, cell] : lib.cells()) {
        std::vector<std::size_t> counts{cell.instances().size(), cell.cell_boundary().size()};
        std::map<uint64_t, std::size_t> per_layer;
        for (const auto& [layer_id, layer] : cell.layers()) per_layer[(uint64_t{layer_id.layer} << 16) | layer_id.datatype] = layer.boundary().size();
        for (const auto& [layer, n] : per_layer) {
            counts.push_back(layer);
            counts.push_back(n);
        }
        out.emplace(cell.name, std::move(counts));
    }
    return out;
}

bool same_cells(const Fingerprint& a, const Fingerprint& b) {
    if (a.size() != b.size()) return false;
    // Cells of one name may come in either order; compare them as sets.
    for (auto it = a.begin(); it != a.end(); it = a.upper_bound(it->first)) {
        auto [a0, a1] = a.equal_range(it->first);
        auto [b0, b1] = b.equal_range(it->first);
        std::multiset<std::vector<std::size_t>> sa, sb;
        for (auto i = a0; i != a1; ++i) sa.insert(i->second);
        for (auto i = b0; i != b1; ++i) sb.insert(i->second);
        if (sa != sb) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    auto direct = GdsReader::read_bytes(bytes);
    std::optional<GdsReadResult> read;
    if (auto gds = decode_stream(bytes)) {
        if (auto converted = GdsReader::convert_library(*gds)) read = std::move(*converted);
    }
    if (read.has_value() != direct.has_value()) __builtin_trap();  // the two readers disagree
    if (!read) return 0;
    if (direct->scale != read->scale || !same_cells(fingerprint(direct->library), fingerprint(read->library))) {
        __builtin_trap();
    }
    auto written = GdsWriter::convert_library(read->library, read->scale);
    // Only a shared structure name stops the writer.
    if (written) {
        auto again = encode_stream(*written);
        if (!again) __builtin_trap();
    }
    return 0;
}
