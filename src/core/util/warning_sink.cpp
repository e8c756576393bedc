#include "util/warning_sink.hpp"

#include <cstdio>
#include <utility>

namespace qel::util {

namespace {

void to_standard_error(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The one piece of process-wide mutable state in the engine: where warnings
// go. Empty means standard error.
WarningSink& installed() {
    static WarningSink sink;
    return sink;
}

}  // namespace

void warn(std::string_view line) {
    const WarningSink& sink = installed();
    if (sink) {
        sink(line);
    } else {
        to_standard_error(line);
    }
}

WarningSink set_warning_sink(WarningSink sink) { return std::exchange(installed(), std::move(sink)); }

}  // namespace qel::util
