/*
 * Prints a rule scope in debug form, naming the other layer only for inter-layer scopes.
 */
#include "rules/rule_scope.hpp"

namespace qel::rules {

std::string RuleScope::debug_string() const {
    if (is_inter_layer())
        return "InterLayer { layer: " + layer_.debug_string() + ", other: " + other_.debug_string() + " }";
    return "IntraLayer(" + layer_.debug_string() + ")";
}

}  // namespace qel::rules
