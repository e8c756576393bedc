#pragma once
// How serious a rule's findings are. Only Error findings make a check fail.
#include <cstdint>
#include <string_view>

namespace qel::rules {

enum class Severity : uint8_t { Warning = 0, Error = 1 };

// Display form: "warning" / "error" (used in one-line violation texts).
constexpr std::string_view display_string(Severity s) { return s == Severity::Error ? "error" : "warning"; }

// Debug form, the variant's name: "Warning" / "Error".
constexpr std::string_view debug_string(Severity s) { return s == Severity::Error ? "Error" : "Warning"; }

}  // namespace qel::rules
