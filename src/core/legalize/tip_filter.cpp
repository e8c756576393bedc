#include "legalize/tip_filter.hpp"

#include <cmath>
#include <algorithm>
#include <tuple>
#include <vector>
#include <utility>

#include "util/saturate.hpp"

namespace qel::legalize {
namespace {

struct EdgeKey {
    int64_t ax, ay, bx, by;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

EdgeKey key_of(Vector2 a, Vector2 b, double grid) {
    int64_t ax = util::saturate_i64(std::round(a.x / grid)), ay = util::saturate_i64(std::round(a.y / grid));
    int64_t bx = util::saturate_i64(std::round(b.x / grid)), by = util::saturate_i64(std::round(b.y / grid));
    if (std::pair(bx, by) < std::pair(ax, ay)) std::swap(ax, bx), std::swap(ay, by);
    return {ax, ay, bx, by};
}

}  // namespace

void filter_tip_triangles(Blocks& blocks, uint32_t grid) {
    const double g = grid;
    // Every block edge with its key, sorted by key: the size of a key's run
    // is how many block edges carry it (a block counted once per edge). A
    // sort of flat records, where a hash map of lists would allocate per key.
    struct Record {
        EdgeKey key;
        uint32_t slot;  // position of the edge in the flat edge list
    };
    std::vector<uint32_t> first_edge(blocks.size() + 1, 0);
    for (size_t b = 0; b < blocks.size(); ++b)
        first_edge[b + 1] = first_edge[b] + static_cast<uint32_t>(blocks[b].vertices().size());
    std::vector<Record> records;
    records.reserve(first_edge.back());
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto& v = blocks[b].vertices();
        for (size_t i = 0; i < v.size(); ++i)
            records.push_back({key_of(v[i], v[(i + 1) % v.size()], g), first_edge[b] + static_cast<uint32_t>(i)});
    }
    const auto less = [](const Record& a, const Record& b) {
        return std::tie(a.key.ax, a.key.ay, a.key.bx, a.key.by) < std::tie(b.key.ax, b.key.ay, b.key.bx, b.key.by);
    };
    std::sort(records.begin(), records.end(), less);
    std::vector<uint32_t> uses(records.size(), 0);
    for (size_t i = 0; i < records.size();) {
        size_t j = i;
        while (j < records.size() && records[j].key == records[i].key) ++j;
        for (size_t k = i; k < j; ++k) uses[records[k].slot] = static_cast<uint32_t>(j - i);
        i = j;
    }
    std::vector<bool> tip(blocks.size(), false);
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        const auto& v = blocks[bi].vertices();
        if (v.size() != 3) continue;
        int exposed = 0;
        for (size_t i = 0; i < 3; ++i) {
            const Vector2 a = v[i], b = v[(i + 1) % 3];
            const bool axis_aligned = std::fabs(b.x - a.x) < 1e-6 || std::fabs(b.y - a.y) < 1e-6;
            if (axis_aligned && uses[first_edge[bi] + i] == 1) ++exposed;
        }
        tip[bi] = exposed > 1;
    }
    for (size_t i = blocks.size(); i-- > 0;) {
        if (!tip[i]) continue;
        if (i != blocks.size() - 1) blocks[i] = std::move(blocks.back());
        blocks.pop_back();
    }
}

}  // namespace qel::legalize
