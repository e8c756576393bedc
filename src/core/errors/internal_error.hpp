#pragma once
// The engine's fatal error: a condition the engine treats as impossible.
// It carries the rendered diagnostic text; the Python binding turns it into
// the module's internal-error exception. Nothing in the engine aborts.
#include <stdexcept>
#include <string>

namespace qel {

class InternalError : public std::runtime_error {
public:
    explicit InternalError(const std::string& rendered) : std::runtime_error(rendered) {}
};

}  // namespace qel
