#pragma once
// The failure of a boolean operation: an input polygon the overlay cannot
// take. Reported before any conversion, so the caller's inputs are untouched.
#include <cstddef>
#include <string>
#include <variant>

namespace qel::geo {

class BooleanError {
public:
    struct InvalidFloat {
        size_t shape_index = 0;
        friend bool operator==(const InvalidFloat&, const InvalidFloat&) = default;
    };
    struct DegeneratePolygon {
        size_t shape_index = 0;
        size_t vertex_count = 0;
        friend bool operator==(const DegeneratePolygon&, const DegeneratePolygon&) = default;
    };
    using Variant = std::variant<InvalidFloat, DegeneratePolygon>;

    BooleanError(InvalidFloat e) : value_(e) {}
    BooleanError(DegeneratePolygon e) : value_(e) {}

    const Variant& value() const { return value_; }
    friend bool operator==(const BooleanError&, const BooleanError&) = default;

    std::string message() const;
    std::string code() const;
    // Two paragraphs separated by a blank line.
    std::string help() const;

private:
    Variant value_;
};

}  // namespace qel::geo
