#pragma once
// What load_technology reads from a technology file: everything load_tech_file
// reads (TechFileDto, whose rules stay empty here), the design-rule
// constraints of the classic rule sections and of the "foundry" constraint
// group with the tokens they were read from, the OA controls, and the counts
// of what was passed over.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "io/techfile/dto.hpp"
#include "tech/load_summary.hpp"

namespace qel::io::techfile {

enum class ConstraintKind { Width, Spacing, Enclosure, Area, Notch };

// One constraint of a simple form, ( keyword layer [other] value ) [; comment].
// Token fields index the file's token list, so errors can point at them.
struct ConstraintDecl {
    ConstraintKind kind = ConstraintKind::Width;
    std::string keyword;  // as written: minSpacing, minExtensionDistance, ...
    std::string layer;    // for Enclosure the enclosing layer
    std::optional<std::string> other;
    double value = 0.0;   // user units (squared for Area)
    std::optional<std::string> comment;
    std::size_t layer_token = 0;
    std::size_t other_token = 0;
    std::size_t value_token = 0;
};

// A number and the token it was read from.
struct LocatedNumber {
    double value = 0.0;
    std::size_t token = 0;
};

struct LoaderDto {
    TechFileDto file;
    std::vector<ConstraintDecl> rules;  // file order
    // controls or physicalRules; the last one read wins.
    std::optional<LocatedNumber> mfg_grid_resolution;
    // The value token of the first techParams mfgGrid.
    std::optional<std::size_t> mfg_grid_token;
    // controls/viewTypeUnits: the maskLayout view's DBU per user unit.
    std::optional<LocatedNumber> mask_dbu_per_uu;
    tech::KindCounts skipped;
};

}  // namespace qel::io::techfile
