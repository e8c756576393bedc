/*
 * Decides foundry-reading legality for a placed footprint from the source layer's pieces near its
 * box, grown by each term's amount. foundry_allows applies every term and fails on the first that
 * forbids. Spacing treats pieces connected to the footprint through contact as its own material.
 * Enclosure asks whether the footprint meets the complement of the nearby source material.
 */
#include "placement/foundry_legality.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "cache/enclosure_complement.hpp"

namespace qel::placement {
namespace {

using geo::Shape;

geo::AABB grown(const geo::AABB& b, int32_t by) {
    // Growth runs in 64 bits and clamps to the coordinate range: a min.x of INT32_MIN + 2 grown by
    // 5 stays at INT32_MIN rather than wrapping.
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {{clamp(int64_t(b.min.x) - by), clamp(int64_t(b.min.y) - by)},
            {clamp(int64_t(b.max.x) + by), clamp(int64_t(b.max.y) + by)}};
}

std::vector<Shape> pieces_near(const library::Layer& layer, const geo::AABB& box) {
    return layer.boundary().pieces_near(box);
}

bool in_contact(const Shape& a, const Shape& b) {
    if (!a.aabb().overlaps(b.aabb())) return false;
    // The box test rejects distant pairs cheaply; a proximity that is not separated means the
    // shapes overlap or touch.
    return !a.distance(b).is_separated();
}

bool spacing_allows(const Shape& p, const library::Layer& source, int32_t t) {
    const std::vector<Shape> near = pieces_near(source, grown(p.aabb(), t));
    // The footprint's own material: what it touches, and (within reach)
    // what touches that.
    std::vector<char> own(near.size(), 0);
    std::vector<size_t> todo;
    for (size_t i = 0; i < near.size(); ++i)
        if (in_contact(p, near[i])) own[i] = 1, todo.push_back(i);
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        for (size_t j = 0; j < near.size(); ++j)
            if (!own[j] && in_contact(near[i], near[j])) own[j] = 1, todo.push_back(j);
    }
    // Only unconnected pieces separated by less than t fail; those at exactly t, or linked to the
    // footprint through a chain of touches, pass.
    for (size_t j = 0; j < near.size(); ++j) {
        if (own[j]) continue;
        const geo::Proximity d = p.distance(near[j]);
        if (d.is_separated() && d.distance() < double(t)) return false;
    }
    return true;
}

bool enclosure_allows(const Shape& p, const library::Layer& source, int32_t m) {
    // Only outer shapes within m of the footprint's box can put material
    // round it, so the complement of those alone decides.
    const std::vector<Shape> near = pieces_near(source, grown(p.aabb(), m));
    if (std::none_of(near.begin(), near.end(), [&](const Shape& s) { return interiors_meet(p, s); })) return true;
    const std::optional<geo::Boundary> c =
        cache::enclosure_complement(geo::Boundary::from_shapes(near), m, geo::AABB::empty());
    // An absent complement leaves nothing for the footprint to meet.
    if (!c) return true;
    return std::none_of(c->shapes().begin(), c->shapes().end(), [&](const Shape& s) { return interiors_meet(p, s); });
}

}  // namespace

bool interiors_meet(const Shape& a, const Shape& b) {
    if (!a.aabb().overlaps(b.aabb())) return false;
    if (a.is_rectangle() && b.is_rectangle()) {
        const geo::AABB p = a.aabb(), f = b.aabb();
        return p.min.x < f.max.x && f.min.x < p.max.x && p.min.y < f.max.y && f.min.y < p.max.y;
    }
    return a.intersects(b);
}

bool foundry_allows(const Shape& p, const library::Cell& cell, ids::LayerId source,
                    std::span<const library::FoundryTerm> terms) {
    const library::Layer* layer = cell.layer(source);
    // Without the source layer there is nothing to keep away from or be enclosed by; an empty term
    // list also passes.
    if (!layer) return true;
    for (const library::FoundryTerm& term : terms) {
        // Any term kind other than Spacing is read as enclosure.
        const bool ok = term.kind == library::FoundryTerm::Kind::Spacing ? spacing_allows(p, *layer, term.amount)
                                                                          : enclosure_allows(p, *layer, term.amount);
        if (!ok) return false;
    }
    return true;
}

}  // namespace qel::placement
