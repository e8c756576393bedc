#pragma once
// What the parser reads from a technology file, uninterpreted: names as
// written, values in micrometres (square micrometres for areas).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qel::io::techfile {

// A techLayers or techPurposes entry.
struct LayerDeclDto {
    std::string name;
    std::string abbrev;  // the name again when the file gives none
    std::uint32_t number = 0;
    bool operator==(const LayerDeclDto&) const = default;
};

struct ViaLayerDeclDto {
    std::string bottom;
    std::string cut;
    std::string top;
    bool operator==(const ViaLayerDeclDto&) const = default;
};

struct StreamLayerDeclDto {
    std::string layer;
    std::string purpose;
    std::uint16_t number = 0;
    std::uint16_t datatype = 0;
    bool translate = false;
    bool operator==(const StreamLayerDeclDto&) const = default;
};

struct LayerFunctionDeclDto {
    std::string layer;
    std::string function;
    std::optional<std::uint32_t> mask;
    bool operator==(const LayerFunctionDeclDto&) const = default;
};

// Rule records. `comment` comes from the `;` comment after the tuple's ')'.
struct MinWidthDecl {
    std::string layer;
    double value = 0.0;
    std::optional<std::string> comment;
    bool operator==(const MinWidthDecl&) const = default;
};
// Spacing within one layer.
struct MinSpacingDecl {
    std::string layer;
    double value = 0.0;
    std::optional<std::string> comment;
    bool operator==(const MinSpacingDecl&) const = default;
};
// Spacing between two layers.
struct MinSpacingInterDecl {
    std::string layer;
    std::string other;
    double value = 0.0;
    std::optional<std::string> comment;
    bool operator==(const MinSpacingInterDecl&) const = default;
};
struct MinNotchDecl {
    std::string layer;
    double value = 0.0;
    std::optional<std::string> comment;
    bool operator==(const MinNotchDecl&) const = default;
};
struct MinAreaDecl {
    std::string layer;
    double value = 0.0;  // square micrometres
    std::optional<std::string> comment;
    bool operator==(const MinAreaDecl&) const = default;
};
// `layer` encloses `other`.
struct MinEnclosureDecl {
    std::string layer;
    std::string other;
    double value = 0.0;
    std::optional<std::string> comment;
    bool operator==(const MinEnclosureDecl&) const = default;
};

// Alternatives in tag order.
using RuleDeclDto = std::variant<MinWidthDecl, MinSpacingDecl, MinSpacingInterDecl, MinNotchDecl,
                                 MinAreaDecl, MinEnclosureDecl>;

struct ElectricalDeclDto {
    std::string kind;  // the rule word, e.g. sheetRes, contactRes
    std::string layer;
    std::optional<std::string> comment;
    double value = 0.0;
    bool operator==(const ElectricalDeclDto&) const = default;
};

struct TechFileDto {
    std::optional<double> mfg_grid_resolution;  // the last one read wins
    std::string name;                           // left empty by the parser
    std::vector<std::pair<std::string, double>> tech_params;
    std::vector<LayerDeclDto> tech_purposes;
    std::vector<LayerDeclDto> tech_layers;
    std::vector<std::pair<std::string, std::string>> layer_purpose_priorities;
    std::vector<ViaLayerDeclDto> via_layers;
    std::vector<StreamLayerDeclDto> stream_layers;
    std::vector<LayerFunctionDeclDto> layer_functions;
    std::vector<RuleDeclDto> rules;  // spacingRules and orderedSpacingRules, in file order
    std::vector<ElectricalDeclDto> electrical;
    bool operator==(const TechFileDto&) const = default;
};

}  // namespace qel::io::techfile
