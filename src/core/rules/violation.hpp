#pragma once
// One DRC finding: the rule that failed, where, a one-line message and the
// measured, missing and required values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "geo/polygon_f64.hpp"
#include "ids/layer_id.hpp"
#include "rules/rule.hpp"

namespace qel::rules {

// The exact spot of a finding, in DBU.
struct ViolationPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct ViolationEdge {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};
struct ViolationRegion {
    geo::PolygonF64 polygon;
};
using ViolationGeometry = std::variant<ViolationPoint, ViolationEdge, ViolationRegion>;

struct ViolationLocation {
    std::string cell_name;
    ViolationGeometry geometry;
    ids::LayerId layer;                       // the rule's primary layer
    std::optional<ids::LayerId> other_layer;  // two-layer findings only
};

struct Violation {
    DRCRule rule;  // its severity is the violation's severity
    ViolationLocation location;
    std::string message;
    double actual_dbu = 0.0;
    double deficit_dbu = 0.0;
    uint32_t required_dbu = 0;

    Severity severity() const { return rule.severity; }
    bool is_error() const { return rule.severity == Severity::Error; }

    // "[error] minWidth.M1 — minimum width (100 DBU) in cell 'top' on layer 31: ..."
    // (only the layer number of the location is shown).
    std::string display_string() const;
};

// The one constructor every check uses: copies the rule and the cell name,
// sets the location's layer to (layer, datatype), stores the rest unchanged.
Violation make_violation(std::string_view cell_name, uint16_t layer, uint16_t datatype,
                         std::optional<ids::LayerId> other_layer, const DRCRule& rule, double actual_dbu,
                         double deficit_dbu, ViolationGeometry geometry, uint32_t required_dbu, std::string message);

}  // namespace qel::rules
