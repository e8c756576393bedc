#pragma once
// What a loader read from a technology file and what it passed over, by kind
// and count, plus the notes a reader should see (a layer map that renumbered
// the file's layers, where the database unit came from). A technology keeps
// the summary of the load that made it; load_tech_file makes none.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::tech {

// Counts by kind, kinds in the order they were first counted.
class KindCounts {
public:
    void add(std::string_view kind, std::size_t n = 1);
    std::size_t count(std::string_view kind) const;  // 0 for a kind never counted
    std::size_t total() const;
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::string, std::size_t>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::size_t>> entries_;
};

struct LoadSummary {
    KindCounts read;
    KindCounts skipped;
    std::vector<std::string> notes;

    // The one warning a load raises: the skipped kinds with their counts and
    // the notes, or an empty text when nothing was skipped and nothing noted.
    // `source` names the file ("freepdk45.tf").
    std::string warning_text(std::string_view source) const;
};

}  // namespace qel::tech
