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

// The steps of the build that other readings of a file share (into_technology
// runs them in this order, between the grid and the rules, electrical
// parameters last).
// Defines the layer with its default style (colour from its layer number),
// sets its abbreviation and enters its name into `layers`.
void define_layer(tech::Technology& tech, LayerNameMap& layers, std::string name, std::string abbrev,
                  ids::LayerId id);
// viaLayers records whose three layers resolve make the cut a Via.
void add_vias(const TechFileDto& dto, tech::Technology& tech, const LayerNameMap& layers);
// streamLayers purposes, the last record of a layer winning.
void add_purposes(TechFileDto& dto, tech::Technology& tech, const LayerNameMap& layers);
// layerFunctions kinds for layers without a kind yet.
void add_functions(TechFileDto& dto, tech::Technology& tech, const LayerNameMap& layers);
// sheetRes and contactRes characterization rules, values as written.
void add_electrical(const TechFileDto& dto, tech::Technology& tech, const LayerNameMap& layers);

}  // namespace qel::io::techfile
