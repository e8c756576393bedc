/*
 * Builds placement anchors from a single shape, a cell, or a cell placed by a translation, each
 * pairing a reference box with copies of the per-layer boundaries as keep-outs. Only the placed
 * form can fail, and it checks every box before it transforms any shape.
 */
#include "placement/anchor.hpp"

#include "placement/wide_box.hpp"

namespace qel::placement {

Anchor Anchor::from_shape_on_layer(const geo::Shape& shape, ids::LayerId layer) {
    geo::Boundary b;
    b.push(shape);
    const geo::AABB box = b.aabb();
    KeepOuts k;
    k.emplace_back(layer, std::move(b));
    return Anchor{std::move(k), box};
}

Anchor Anchor::from_cell(const library::Cell& cell) {
    KeepOuts k;
    for (const auto& [id, layer] : cell.layers())
        if (!layer.boundary().empty()) k.emplace_back(id, layer.boundary());
    return Anchor{std::move(k), cell.cell_boundary().aabb()};
}

std::expected<Anchor, PlacementError> Anchor::from_instance(const library::Cell& master, const geo::Translate& at) {
    // The placed boxes of the keep-out and of every layer's region bound
    // every shape that is transformed below.
    const auto check = [&](const geo::AABB& b) {
        // Empty boxes have no shapes and are skipped; testing the widened placed box finds an
        // overflow before any wrapped shape is built.
        return b.is_empty() ? std::nullopt : outside_coordinates(WideBox::placed(b, at), "the anchor Instance's box");
    };
    if (auto e = check(master.cell_boundary().aabb())) return std::unexpected(*e);
    for (const auto& [id, layer] : master.layers())
        if (auto e = check(layer.boundary().aabb())) return std::unexpected(*e);
    geo::AABB box = geo::AABB::empty();
    // The box is united from the transformed shapes, not taken from the untransformed box.
    for (const geo::Shape& s : master.cell_boundary().shapes()) box = geo::AABB::unite(box, s.transform(at).aabb());
    KeepOuts k;
    for (const auto& [id, layer] : master.layers()) {
        if (layer.boundary().empty()) continue;
        geo::Boundary placed;
        for (const geo::Shape& s : layer.boundary().shapes()) placed.push(s.transform(at));
        k.emplace_back(id, std::move(placed));
    }
    return Anchor{std::move(k), box};
}

}  // namespace qel::placement
