#pragma once
// A place in a Python script, as a caller tells it: where a shape was
// created or where a check was invoked. Reports show it as a related note.
#include <cstdint>
#include <string>

namespace qel::drc {

struct SourceContext {
    std::string filename;
    std::string source_line;  // the line's source code, as given
    uint64_t line = 0;
    uint64_t column = 0;

    friend bool operator==(const SourceContext&, const SourceContext&) = default;
};

}  // namespace qel::drc
