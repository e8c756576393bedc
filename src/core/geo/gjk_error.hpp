#pragma once
// Invariant violations of the convex distance code. Never returned to a
// script: EmptySimplex ends the call as an internal error, and
// UnexpectedProximity is what a caller reports when a Proximity of a kind it
// cannot accept reaches it.
#include <string>
#include <string_view>
#include <variant>

namespace qel::geo {

class GjkError {
public:
    struct EmptySimplex {};
    struct UnexpectedProximity {
        std::string_view expected;
        std::string_view actual;
    };

    GjkError(EmptySimplex e) : value_(e) {}
    GjkError(UnexpectedProximity e) : value_(e) {}

    std::string message() const;
    std::string code() const;
    std::string help() const;
    // message, code and help as one text (the internal-error payload).
    std::string render() const;

private:
    std::variant<EmptySimplex, UnexpectedProximity> value_;
};

}  // namespace qel::geo
