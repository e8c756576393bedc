#include "io/gds/gds_reader.hpp"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"
#include "io/gds/stream_decoder.hpp"
#include "util/saturate.hpp"

namespace qel::io::gds {

namespace {

geo::EndStyle end_style_of(std::optional<int16_t> path_type) {
    if (path_type == 1) return geo::EndStyle::Round;
    if (path_type == 2) return geo::EndStyle::Square;
    return geo::EndStyle::Butt;
}

geo::Rectangle box_of(std::span<const geo::Vertex> pts) {
    geo::Vertex lo = pts.front();
    geo::Vertex hi = pts.front();
    for (const geo::Vertex& p : pts) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return geo::Rectangle(lo, hi);
}

}  // namespace

uint32_t GdsReader::scale_of(const GdsLibrary& gds) {
    return util::saturate_u32(std::round(1e-6 / gds.meters_per_dbu));
}

geo::Orientation GdsReader::orientation_of(std::optional<uint16_t> strans, std::optional<double> angle) {
    using geo::Orientation;
    if (!strans) return Orientation::R0;
    const double a = (angle && !std::isnan(*angle)) ? *angle : 0.0;
    const int32_t degrees = util::saturate_i32(std::trunc(a));
    const bool reflected = (*strans & kStransReflection) != 0;
    switch (degrees) {
        case 0: return reflected ? Orientation::MX : Orientation::R0;
        case 90: return reflected ? Orientation::MX90 : Orientation::R90;
        case 180: return reflected ? Orientation::MX180 : Orientation::R180;
        case 270: return reflected ? Orientation::MX270 : Orientation::R270;
        default: return Orientation::R0;
    }
}

std::expected<GdsReadResult, IoError> GdsReader::read_file(const std::string& path) {
    auto gds = decode_file(path);
    if (!gds) return std::unexpected(IoError(GdsRead{"Failed to load GDS file: " + gds.error().message()}));
    return convert_library(*gds);
}

std::expected<GdsReadResult, IoError> GdsReader::convert_library(const GdsLibrary& gds) {
    GdsReadResult result{library::Library(gds.name), scale_of(gds)};
    library::Library& lib = result.library;

    // Every structure gets its identifier before any reference is resolved,
    // in file order. A structure is stored under its own identifier even when
    // a later structure has the same name (the name then resolves to the
    // later one), so no structure's content is lost.
    std::vector<library::CellId> ids;
    ids.reserve(gds.structures.size());
    for (const GdsStructure& s : gds.structures) ids.push_back(lib.create_cell(s.name));

    std::vector<std::optional<library::CellId>> referenced;
    for (std::size_t index = 0; index < gds.structures.size(); ++index) {
        const GdsStructure& s = gds.structures[index];
        const std::optional<library::CellId> id =
            lib.get_cell(ids[index]) != nullptr ? std::optional<library::CellId>(ids[index]) : std::nullopt;
        if (!id) {
            return std::unexpected(IoError(GdsConversion{fmt::format("Cell {} disappeared during import", s.name)}));
        }
        library::Cell cell(s.name);
        // One name lookup per distinct SNAME of the structure, not per SREF.
        referenced.assign(s.strings.size(), std::nullopt);
        std::vector<bool> looked_up(s.strings.size(), false);
        for (const GdsElement& e : s.elements) {
            const auto pts = s.points_of(e);
            switch (e.kind) {
                case GdsElementKind::Boundary:
                    cell.add_shape_unchecked(e.layer, e.type, geo::Shape(geo::Polygon(pts)));
                    break;
                case GdsElementKind::Path:
                    cell.add_shape_unchecked(
                        e.layer, e.type,
                        geo::Shape(geo::Path(std::vector<geo::Vertex>(pts.begin(), pts.end()), e.width.value_or(0),
                                             end_style_of(e.path_type))));
                    break;
                case GdsElementKind::Box:
                    if (!pts.empty()) cell.add_shape_unchecked(e.layer, e.type, geo::Shape(box_of(pts)));
                    break;
                case GdsElementKind::Sref: {
                    if (e.string >= s.strings.size() || pts.empty()) break;
                    if (!looked_up[e.string]) {
                        referenced[e.string] = lib.get_id_by_name(s.strings[e.string]);
                        looked_up[e.string] = true;
                    }
                    const std::optional<library::CellId>& child = referenced[e.string];
                    if (!child) break;  // unknown structure: dropped
                    library::Instance inst;
                    inst.name = fmt::format("{}_{}", s.strings[e.string], cell.instances.size());
                    inst.cell_id = *child;
                    inst.translate = geo::Translate{pts[0].x, pts[0].y, orientation_of(e.strans, e.angle)};
                    cell.add_instance(std::move(inst), lib);
                    break;
                }
                case GdsElementKind::Aref:
                case GdsElementKind::Text:
                case GdsElementKind::Node:
                    break;
            }
        }
        cell.compact_boundaries();
        cell.id = *id;
        lib.add_cell(std::move(cell));
    }
    return result;
}

}  // namespace qel::io::gds
