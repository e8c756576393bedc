/*
 * Gives the current local time as GDSII stamps and defines structure equality. Elements are
 * compared field by field and by the contents of the pool ranges they refer to, so structures
 * whose pools are laid out differently can still be equal.
 */
#include "io/gds/stream_library.hpp"

#include <algorithm>
#include <ctime>

namespace qel::io::gds {

// The year is stored in full (tm_year + 1900) and the month as 1–12. The accessed stamp is a copy
// of the modified one.
GdsTimes current_gds_times() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    GdsTimes t;
    t.modified = {static_cast<int16_t>(local.tm_year + 1900), static_cast<int16_t>(local.tm_mon + 1),
                  static_cast<int16_t>(local.tm_mday),        static_cast<int16_t>(local.tm_hour),
                  static_cast<int16_t>(local.tm_min),         static_cast<int16_t>(local.tm_sec)};
    t.accessed = t.modified;
    return t;
}

namespace {

// Covers every field except the string index and the four pool-range fields, which operator==
// compares by content instead.
bool same_fields(const GdsElement& a, const GdsElement& b) {
    return a.kind == b.kind && a.layer == b.layer && a.type == b.type && a.columns == b.columns &&
           a.rows == b.rows && a.path_type == b.path_type && a.width == b.width &&
           a.begin_extension == b.begin_extension && a.end_extension == b.end_extension &&
           a.presentation == b.presentation && a.strans == b.strans && a.mag == b.mag && a.angle == b.angle &&
           a.elflags == b.elflags && a.plex == b.plex;
}

// std::equal is given both ends, so ranges of different lengths compare unequal.
template <class T>
bool same_range(std::span<const T> a, std::span<const T> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

bool operator==(const GdsStructure& a, const GdsStructure& b) {
    if (a.name != b.name || a.times != b.times || a.elements.size() != b.elements.size()) return false;
    for (std::size_t i = 0; i < a.elements.size(); ++i) {
        const GdsElement& x = a.elements[i];
        const GdsElement& y = b.elements[i];
        // Ranges are checked so that a malformed element compares unequal
        // instead of reading outside a pool.
        auto in_pools = [](const GdsStructure& s, const GdsElement& e) {
            return std::size_t{e.first_point} + e.point_count <= s.points.size() &&
                   std::size_t{e.first_property} + e.property_count <= s.properties.size();
        };
        if (!in_pools(a, x) || !in_pools(b, y)) return false;
        // The kNoString test separates an element without a string from one whose string is empty,
        // because string_of returns an empty view for both.
        if (!same_fields(x, y) || (x.string == kNoString) != (y.string == kNoString) ||
            a.string_of(x) != b.string_of(y) || !same_range(a.points_of(x), b.points_of(y)) ||
            !same_range(a.properties_of(x), b.properties_of(y))) {
            return false;
        }
    }
    return true;
}

}  // namespace qel::io::gds
