#pragma once
// The errors of rule handling: building, storing, looking up and enforcing
// rules. Each variant has a fixed diagnostic code, a one-line message and,
// for two of them, a help text.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ids/layer_id.hpp"
#include "rules/rule_kind.hpp"
#include "rules/rule_scope.hpp"

namespace qel::rules {

class DrcError {
public:
    struct ScopeMismatch {
        RuleKind kind;
        RuleScope scope;
    };
    struct MissingField {
        std::string name;
        std::string field;
    };
    struct LayerNotFound {
        std::string cell;
        ids::LayerId layer;
    };
    struct DuplicateRuleName {
        std::string name;
    };
    struct UnknownRule {
        std::string name;
    };
    struct InternalInvariant {
        std::string context;
    };
    struct ShapeRejected {
        std::string cell;
        ids::LayerId layer;
    };
    using Variant = std::variant<ScopeMismatch, MissingField, LayerNotFound, DuplicateRuleName, UnknownRule,
                                 InternalInvariant, ShapeRejected>;

    template <class V>
        requires std::is_constructible_v<Variant, V&&>
    DrcError(V&& v) : value_(std::forward<V>(v)) {}

    const Variant& value() const { return value_; }
    template <class V>
    const V* get_if() const { return std::get_if<V>(&value_); }

    // The one-line Display text, e.g. "unknown DRC rule: 'nope'".
    std::string message() const;
    // The diagnostic code, e.g. "drc::unknown_rule".
    std::string_view code() const;
    // Only InternalInvariant and ShapeRejected carry a help text.
    std::optional<std::string> help() const;

private:
    Variant value_;
};

}  // namespace qel::rules
