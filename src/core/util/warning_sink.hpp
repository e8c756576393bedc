#pragma once
// The engine's one channel for warnings: conditions that do not stop an
// operation but that the user should hear about (an instance of an unknown
// cell, a polygon that could not be triangulated). Each warning is one line
// of text without its line break.
//
// By default a line goes to standard error, followed by a newline and a
// flush. A host installs its own sink to route the lines elsewhere (the
// Python module turns them into Python warnings, tests collect them); the
// sink is process-wide, since warnings come from deep inside operations that
// carry no context object.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::util {

using WarningSink = std::function<void(std::string_view line)>;

// Hands one warning line to the installed sink.
void warn(std::string_view line);

// Installs `sink` and returns the one it replaces; an empty function restores
// the default (standard error).
WarningSink set_warning_sink(WarningSink sink);

// Installs a sink for the lifetime of the guard and restores the previous
// one when the guard goes away.
class ScopedWarningSink {
public:
    explicit ScopedWarningSink(WarningSink sink) : previous_(set_warning_sink(std::move(sink))) {}
    ~ScopedWarningSink() { set_warning_sink(std::move(previous_)); }
    ScopedWarningSink(const ScopedWarningSink&) = delete;
    ScopedWarningSink& operator=(const ScopedWarningSink&) = delete;

private:
    WarningSink previous_;
};

// Collects the warning lines raised while it lives, in order (instead of
// printing them).
class CollectWarnings {
public:
    CollectWarnings() : guard_([this](std::string_view line) { lines_.emplace_back(line); }) {}
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    ScopedWarningSink guard_;
};

}  // namespace qel::util
