#pragma once
// Turns a parsed technology file into a Technology: layers with their
// default styles, abbreviations, purposes and kinds, the manufacturing grid,
// the design rules (named and in whole DBU) and the electrical parameters.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ids/layer_id.hpp"
#include "io/io_error.hpp"
#include "io/techfile/dto.hpp"
#include "tech/technology.hpp"

namespace qel::io::techfile {

// Layer name (as declared in techLayers) -> LayerId. Abbreviations are not in it.
using LayerNameMap = std::unordered_map<std::string, ids::LayerId>;

// Consumes the record; the first failure returns InvalidTechFileEntry and no
// technology at all.
std::expected<tech::Technology, IoError> into_technology(TechFileDto dto);

// Exact lookup; InvalidTechFileEntry "unknown layer '<name>' referenced in rule" otherwise.
std::expected<ids::LayerId, IoError> resolve_layer(std::string_view name, const LayerNameMap& layers);

}  // namespace qel::io::techfile
