#pragma once
// Turns what load_technology read (LoaderDto, and a layer map when given)
// into a Technology read the foundry's way, with the summary of the load.
//
// Units: the file's values count user units of `user_unit_um` µm; the
// database unit is `dbu_per_um`, else the file's maskLayout dbuperuu, else
// 1000. Rule values and the grid are converted at that scale and must land
// on whole DBU.
// Layer numbers: techLayers gives (n, 0); a translated streamLayers
// "drawing" record gives (number, datatype); a layer map's "drawing" line
// gives (layer, datatype) and wins over both (the summary notes every layer
// it renumbers); map layers the file does not define are added.
// The grid: mfgGridResolution, else techParams mfgGrid; both present and
// different is an error.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "io/techfile/layer_map.hpp"
#include "io/techfile/loader_dto.hpp"
#include "tech/technology.hpp"

namespace qel::io::techfile {

struct LoadOptions {
    double user_unit_um = 1.0;
    std::optional<std::uint32_t> dbu_per_um;
};

// What is wrong with the options, if anything: a user unit that is not a
// positive finite number of micrometres, a database unit of 0.
std::optional<std::string> check_options(const LoadOptions& options);

// A build failure and the token it is about (absent when no place in the
// file is to blame).
struct LocatedBuildError {
    std::string message;
    std::optional<std::size_t> token;
};

// `map` is the layer map's lines (null without one). Rules are named as
// load_tech_file names them: the `;` comment after the tuple, else
// "<kind>.<layer>[.<other>]" by rule kind (minWidth, minSpacing,
// minEnclosure, minArea, minNotch), a repeated name getting "_2", "_3", ...
// Nothing is returned half-built: the first failure returns the error alone.
std::expected<tech::Technology, LocatedBuildError> build_loaded_technology(LoaderDto dto, const LoadOptions& options,
                                                                           const std::vector<LayerMapEntry>* map);

}  // namespace qel::io::techfile
