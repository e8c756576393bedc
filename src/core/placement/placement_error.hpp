#pragma once
// Why a placement request cannot be carried out, as opposed to a position
// the cached rules refuse (which is an empty result, not an error): the
// request leaves something out that has no default, asks for a value
// outside its range, or would put an object outside the 32-bit coordinates
// (where positions would wrap around). The Python layer raises `range`
// errors as OverflowError and the others as ValueError, with the message.
#include <cstdint>
#include <string>

namespace qel::placement {

struct PlacementError {
    enum class Kind : uint8_t {
        NoTechnology,    // gap=None without a technology to read the spacing from
        NoSpacingRule,   // gap=None and no MinSpacing rule between the two layers
        BadArgument,     // a value outside what the argument means (a negative size, ...)
        OutOfRange,      // a box or translation beyond the 32-bit coordinates
    };
    Kind kind;
    std::string message;

    bool is_range() const { return kind == Kind::OutOfRange; }
};

}  // namespace qel::placement
