#include "legalize/tip_filter.hpp"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "util/saturate.hpp"

namespace qel::legalize {
namespace {

struct EdgeKey {
    int64_t ax, ay, bx, by;
    friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey& k) const noexcept {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (int64_t v : {k.ax, k.ay, k.bx, k.by}) {
            h ^= static_cast<uint64_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return static_cast<size_t>(h);
    }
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
    // How many block edges carry each key (a block counted once per edge).
    std::unordered_map<EdgeKey, uint32_t, EdgeKeyHash> uses;
    uses.reserve(blocks.size() * 4);
    for (const PolygonF64& b : blocks) {
        const auto& v = b.vertices();
        for (size_t i = 0; i < v.size(); ++i) ++uses[key_of(v[i], v[(i + 1) % v.size()], g)];
    }
    std::vector<bool> tip(blocks.size(), false);
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        const auto& v = blocks[bi].vertices();
        if (v.size() != 3) continue;
        int exposed = 0;
        for (size_t i = 0; i < 3; ++i) {
            const Vector2 a = v[i], b = v[(i + 1) % 3];
            const bool axis_aligned = std::fabs(b.x - a.x) < 1e-6 || std::fabs(b.y - a.y) < 1e-6;
            if (axis_aligned && uses[key_of(a, b, g)] == 1) ++exposed;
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
