#include "geo/boolean.hpp"

namespace qel::geo {
namespace {

std::optional<BooleanError> check_counts(std::span<const Polygon> polys) {
    for (size_t i = 0; i < polys.size(); ++i)
        if (polys[i].vertices().size() < 3)
            return BooleanError(BooleanError::DegeneratePolygon{i, polys[i].vertices().size()});
    return std::nullopt;
}

std::vector<std::vector<Vertex>> contours_of(std::span<const Polygon> polys) {
    std::vector<std::vector<Vertex>> out;
    out.reserve(polys.size());
    for (const Polygon& p : polys) out.push_back(p.vertices());
    return out;
}

}  // namespace

std::vector<Polygon> run_int(std::vector<std::vector<Vertex>> subject, std::vector<std::vector<Vertex>> clip,
                             BoolOp op) {
    auto contours = clipper::overlay_int(subject, clip, op);
    std::vector<Polygon> out;
    out.reserve(contours.size());
    for (auto& c : contours) out.emplace_back(std::move(c));
    return out;
}

std::expected<std::vector<Polygon>, BooleanError> difference(std::span<const Polygon> subject,
                                                             std::span<const Polygon> clip) {
    if (subject.empty()) return std::vector<Polygon>{};
    if (auto e = check_counts(subject)) return std::unexpected(*e);
    if (clip.empty()) return run_int(contours_of(subject), {}, BoolOp::UnionSubject);
    if (auto e = check_counts(clip)) return std::unexpected(*e);
    return run_int(contours_of(subject), contours_of(clip), BoolOp::Difference);
}

}  // namespace qel::geo
