#pragma once
// Micrometre values of a technology file become whole database units
// (1000 DBU per µm); a value that does not land on a whole unit is refused
// rather than rounded silently.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qel::io::techfile {

// Database units per micrometre assumed by the loader (1 DBU = 1 nm).
inline constexpr double kDbuPerUm = 1000.0;

// µm -> DBU; the error is the reason text ("length 0.0005 µm does not
// convert to a whole number of DBU (got 0.5000, expected integer)"). A
// whole value outside 0..4294967295 is refused too, naming `field`
// ("techParams mfgGrid -0.005 µm is outside 0..4294967295 DBU"): clamped it
// would become a different, valid-looking value.
std::expected<std::uint32_t, std::string> length_to_dbu(double um, std::string_view field = "length");

// µm² -> DBU² within the u64 range; error texts as for lengths but "area ... DBU²".
std::expected<std::uint64_t, std::string> area_to_dbu2(double um2, std::string_view field = "area");

}  // namespace qel::io::techfile
