/*
 * Tallies what a technology load read and skipped, and turns the skipped tallies and the notes
 * into one warning line.
 */
#include "tech/load_summary.hpp"

#include <fmt/format.h>

namespace qel::tech {

void KindCounts::add(std::string_view kind, std::size_t n) {
    // A file has a few dozen kinds at most: a linear search keeps the order
    // and costs nothing.
    for (auto& [k, count] : entries_)
        if (k == kind) {
            // A repeated kind adds to its existing entry, so each kind appears once and keeps its
            // first position.
            count += n;
            return;
        }
    entries_.emplace_back(std::string(kind), n);
}

std::size_t KindCounts::count(std::string_view kind) const {
    for (const auto& [k, count] : entries_)
        if (k == kind) return count;
    return 0;
}

std::size_t KindCounts::total() const {
    std::size_t sum = 0;
    for (const auto& entry : entries_) sum += entry.second;
    return sum;
}

std::string LoadSummary::warning_text(std::string_view source) const {
    // An empty text means no warning is due.
    if (skipped.empty() && notes.empty()) return {};
    std::string text = fmt::format("load_technology({}):", source);
    if (!skipped.empty()) {
        text += fmt::format(" skipped {} entries it does not read:", skipped.total());
        const char* sep = " ";
        for (const auto& [kind, count] : skipped.entries()) {
            // With via counted 3 times and layer twice, this part reads " skipped 5 entries it
            // does not read: via x3, layer x2".
            text += fmt::format("{}{} x{}", sep, kind, count);
            sep = ", ";
        }
        text += ".";
    }
    // Notes follow the skipped list, each as its own sentence.
    for (const auto& note : notes) text += fmt::format(" {}.", note);
    return text;
}

}  // namespace qel::tech
