#include "util/warning_sink.hpp"

#include <mutex>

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

// The tiled check warns from its worker threads while a host may swap the
// sink: both go through this lock (the sink itself is called outside it).
std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void warn(std::string_view line) {
    WarningSink sink;
    {
        const std::lock_guard guard(sink_lock());
        sink = installed();
    }
    if (sink) {
        sink(line);
    } else {
        to_standard_error(line);
    }
}

WarningSink set_warning_sink(WarningSink sink) {
    const std::lock_guard guard(sink_lock());
    return std::exchange(installed(), std::move(sink));
}

}  // namespace qel::util
