#pragma once
// A GDSII library as the stream codec decodes and encodes it: every element
// kind of the format with the records that describe it. Each structure keeps
// the points, properties and strings of its elements in pools, so that
// decoding a million elements does not make a million small allocations; an
// element refers into them by index.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geo/vertex.hpp"

namespace qel::io::gds {

// BGNLIB / BGNSTR: year, month, day, hour, minute, second of the last
// modification, then of the last access.
struct GdsTimes {
    std::array<int16_t, 6> modified{};
    std::array<int16_t, 6> accessed{};

    friend bool operator==(const GdsTimes&, const GdsTimes&) = default;
};

// The current local time, for both stamps.
GdsTimes current_gds_times();

enum class GdsElementKind : uint8_t { Boundary, Path, Sref, Aref, Text, Node, Box };

// STRANS flags.
inline constexpr uint16_t kStransReflection = 0x8000;
inline constexpr uint16_t kStransAbsoluteMag = 0x0004;
inline constexpr uint16_t kStransAbsoluteAngle = 0x0002;

struct GdsProperty {
    int16_t attribute = 0;
    std::string value;

    friend bool operator==(const GdsProperty&, const GdsProperty&) = default;
};

inline constexpr uint32_t kNoString = 0xFFFFFFFFu;

struct GdsElement {
    GdsElementKind kind = GdsElementKind::Boundary;
    uint16_t layer = 0;  // LAYER
    // DATATYPE (boundary, path), TEXTTYPE (text), NODETYPE (node) or BOXTYPE (box).
    uint16_t type = 0;
    uint16_t columns = 0;  // COLROW (aref)
    uint16_t rows = 0;
    std::optional<int16_t> path_type;        // PATHTYPE (path, text)
    std::optional<int32_t> width;            // WIDTH (path, text)
    std::optional<int32_t> begin_extension;  // BGNEXTN (path)
    std::optional<int32_t> end_extension;    // ENDEXTN (path)
    std::optional<uint16_t> presentation;    // PRESENTATION (text)
    std::optional<uint16_t> strans;          // STRANS flags (sref, aref, text)
    std::optional<double> mag;               // MAG
    std::optional<double> angle;             // ANGLE, degrees
    std::optional<uint16_t> elflags;         // ELFLAGS
    std::optional<int32_t> plex;             // PLEX
    // SNAME (sref, aref) or STRING (text): an index into the structure's strings.
    uint32_t string = kNoString;
    uint32_t first_point = 0;  // XY: a range of the structure's points
    uint32_t point_count = 0;
    uint32_t first_property = 0;  // a range of the structure's properties
    uint32_t property_count = 0;

};

struct GdsStructure {
    std::string name;  // STRNAME
    GdsTimes times;    // BGNSTR
    std::vector<GdsElement> elements;
    std::vector<geo::Vertex> points;
    std::vector<GdsProperty> properties;
    std::vector<std::string> strings;

    std::span<const geo::Vertex> points_of(const GdsElement& e) const {
        return std::span<const geo::Vertex>(points).subspan(e.first_point, e.point_count);
    }
    std::span<const GdsProperty> properties_of(const GdsElement& e) const {
        return std::span<const GdsProperty>(properties).subspan(e.first_property, e.property_count);
    }
    // The element's SNAME or STRING; empty when it has none.
    std::string_view string_of(const GdsElement& e) const {
        return e.string < strings.size() ? std::string_view(strings[e.string]) : std::string_view();
    }

    // Building helpers: append to the pools and point the element at them.
    void set_points(GdsElement& e, std::span<const geo::Vertex> pts) {
        e.first_point = static_cast<uint32_t>(points.size());
        e.point_count = static_cast<uint32_t>(pts.size());
        points.insert(points.end(), pts.begin(), pts.end());
    }
    void set_string(GdsElement& e, std::string_view s) {
        e.string = static_cast<uint32_t>(strings.size());
        strings.emplace_back(s);
    }
    void add_property(GdsElement& e, int16_t attribute, std::string_view value) {
        if (e.property_count == 0) e.first_property = static_cast<uint32_t>(properties.size());
        properties.push_back(GdsProperty{attribute, std::string(value)});
        ++e.property_count;
    }

    // Equal names, times and elements, elements compared by what they hold
    // (their points, properties and strings), not by where the pools keep it.
    friend bool operator==(const GdsStructure& a, const GdsStructure& b);
};

struct GdsLibrary {
    int16_t version = 3;  // HEADER
    std::string name;     // LIBNAME
    GdsTimes times;       // BGNLIB
    // UNITS: size of a database unit in user units, then in metres.
    double user_units_per_dbu = 0.001;
    double meters_per_dbu = 1e-9;
    std::vector<GdsStructure> structures;

    friend bool operator==(const GdsLibrary&, const GdsLibrary&) = default;
};

}  // namespace qel::io::gds
