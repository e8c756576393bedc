#pragma once
// A syntax error in a technology file: what was wrong and the line of the
// offending token (0 for errors met at the end of the input).
#include <cstdint>
#include <string>

namespace qel::io::techfile {

struct ParseError {
    std::string message;
    std::uint64_t line = 0;
    bool operator==(const ParseError&) const = default;
};

}  // namespace qel::io::techfile
