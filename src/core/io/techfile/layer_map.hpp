#pragma once
// A Virtuoso stream layer map: one "name purpose layer datatype" line per
// layer-purpose pair, '#' starting a comment that runs to the end of the
// line. A technology file without layer numbers (or with numbers the stream
// data does not use) takes them from it: the "drawing" line of a layer gives
// the layer's number and datatype.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/techfile/text_position.hpp"

namespace qel::io::techfile {

struct LayerMapEntry {
    std::string name;
    std::string purpose;
    std::uint16_t layer = 0;
    std::uint16_t datatype = 0;
    std::uint64_t line = 0;
    bool operator==(const LayerMapEntry&) const = default;
};

struct LayerMapError {
    std::string message;
    TextPosition at;
    bool operator==(const LayerMapError&) const = default;
};

// Every line in file order. Errors: a line that is not four fields, a layer
// or datatype that is not a whole number in 0..65535, and a second line for
// the same name and purpose (which one the stream data means is unknowable).
std::expected<std::vector<LayerMapEntry>, LayerMapError> parse_layer_map(std::string_view text);

// The drawing line of each layer, in file order.
std::vector<const LayerMapEntry*> drawing_entries(const std::vector<LayerMapEntry>& map);

}  // namespace qel::io::techfile
