#pragma once
// Values of a technology file become whole database units; a value that does
// not land on a whole unit is refused rather than rounded silently.
// load_tech_file reads micrometres at 1000 DBU per µm; load_technology reads
// the file's own user unit at the database unit the caller chooses
// (UnitScale).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qel::io::techfile {

// Database units per micrometre assumed by load_tech_file (1 DBU = 1 nm).
inline constexpr double kDbuPerUm = 1000.0;

// How a file's numbers become DBU: a value counts user units of
// `user_unit_um` micrometres, and a micrometre is `dbu_per_um` DBU.
struct UnitScale {
    double user_unit_um = 1.0;
    double dbu_per_um = kDbuPerUm;
    bool is_default() const { return user_unit_um == 1.0 && dbu_per_um == kDbuPerUm; }
};

// µm -> DBU; the error is the reason text ("length 0.0005 µm does not
// convert to a whole number of DBU (got 0.5000, expected integer)"). A
// whole value outside 0..4294967295 is refused too, naming `field`
// ("techParams mfgGrid -0.005 µm is outside 0..4294967295 DBU"): clamped it
// would become a different, valid-looking value.
std::expected<std::uint32_t, std::string> length_to_dbu(double um, std::string_view field = "length");

// µm² -> DBU² within the u64 range; error texts as for lengths but "area ... DBU²".
std::expected<std::uint64_t, std::string> area_to_dbu2(double um2, std::string_view field = "area");

// The same at any scale. At the default scale the texts are the ones above;
// otherwise they give the value in user units and the scale
// ("length 0.0005 µm does not convert to a whole number of DBU at 2000 DBU
// per µm (got 1.0000...)", "length 0.5 × 0.2 µm ...").
std::expected<std::uint32_t, std::string> length_to_dbu(double value, std::string_view field, UnitScale scale);
std::expected<std::uint64_t, std::string> area_to_dbu2(double value, std::string_view field, UnitScale scale);

}  // namespace qel::io::techfile
