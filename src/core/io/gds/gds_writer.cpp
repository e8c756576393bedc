/*
 * Turns a library into a GdsLibrary value and writes it out. The conversion first sets the UNITS
 * from the scale and sorts the cell identifiers. It refuses two cells sharing a name and any
 * reference cycle before it builds a structure. Each cell then becomes one structure: its shapes,
 * layer by layer, become elements whose points go into the structure's point pool, and its
 * instances become SREFs whose child names are pooled once per child. write_file converts with the
 * technology's scale and passes the result to encode_file.
 */
#include "io/gds/gds_writer.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "geo/orientation.hpp"
#include "geo/shape.hpp"
#include "library/hierarchy.hpp"
#include "io/gds/stream_encoder.hpp"

namespace qel::io::gds {

namespace {

// Writes the codes that the reader maps back: 1 round, 2 square and 0 butt, so a path's end style
// survives a round trip.
int16_t path_type_of(geo::EndStyle style) {
    switch (style) {
        case geo::EndStyle::Round: return 1;
        case geo::EndStyle::Square: return 2;
        case geo::EndStyle::Butt: return 0;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

// R0 and MX give no ANGLE, which the reader takes as 0, so with the reflection flag they still
// read back as R0 and MX.
std::optional<double> angle_of(geo::Orientation o) {
    switch (o) {
        case geo::Orientation::R90:
        case geo::Orientation::MX90: return 90.0;
        case geo::Orientation::R180:
        case geo::Orientation::MX180: return 180.0;
        case geo::Orientation::R270:
        case geo::Orientation::MX270: return 270.0;
        default: return std::nullopt;
    }
}

void add_shape(GdsStructure& s, ids::LayerId layer_id, const geo::Shape& shape) {
    GdsElement e;
    e.layer = layer_id.layer;
    e.type = layer_id.datatype;
    if (const geo::Rectangle* r = shape.rectangle()) {
        const geo::AABB b = r->aabb();
        // Five points counterclockwise from the lower left, repeating the first to close the
        // outline. For example, the box (0,0)-(10,5) gives (0,0),(10,0),(10,5),(0,5),(0,0).
        const std::array<geo::Vertex, 5> pts = {
            geo::Vertex{b.min.x, b.min.y}, geo::Vertex{b.max.x, b.min.y}, geo::Vertex{b.max.x, b.max.y},
            geo::Vertex{b.min.x, b.max.y}, geo::Vertex{b.min.x, b.min.y}};
        s.set_points(e, pts);
    } else if (const geo::Polygon* p = shape.polygon()) {
        // Read in place: a polygon in its box form is not expanded for this.
        e.first_point = static_cast<uint32_t>(s.points.size());
        p->append_vertices(s.points);
        e.point_count = static_cast<uint32_t>(s.points.size() - e.first_point);
        // The first point is appended only when the outline is not already closed, so a closed
        // polygon is not doubled. An empty polygon leaves an element with zero points.
        if (e.point_count > 0 && s.points.back() != s.points[e.first_point]) {
            s.points.push_back(s.points[e.first_point]);
            ++e.point_count;
        }
    } else if (const geo::Path* path = shape.path()) {
        // Only this branch sets the kind; a path's points are written as they are and never
        // closed.
        e.kind = GdsElementKind::Path;
        e.width = path->width();
        e.path_type = path_type_of(path->end_style());
        s.set_points(e, path->vertices());
    }
    // One element is pushed per shape, whichever branch ran.
    s.elements.push_back(e);
}

// The first name (in identifier order) that a second cell carries too.
const std::string* first_shared_name(const library::Library& lib, const std::vector<ids::CellId>& ids) {
    // The views point into the library's cell names, which outlive this set. The name returned is
    // the second cell's, e.g. ids 0 "a", 1 "b", 2 "b" give Id(2)'s "b".
    std::unordered_set<std::string_view> names;
    names.reserve(ids.size());
    for (ids::CellId id : ids) {
        const std::string& name = lib.get_cell(id)->name;
        if (!names.insert(name).second) return &name;
    }
    return nullptr;
}

}  // namespace

std::expected<GdsLibrary, IoError> GdsWriter::convert_library(const design::Design& design, uint32_t dbu_per_um) {
    return convert_library(design.library(), dbu_per_um);
}

std::expected<GdsLibrary, IoError> GdsWriter::convert_library(const library::Library& lib, uint32_t dbu_per_um) {
    GdsLibrary gds;
    gds.name = lib.name;
    gds.version = 3;
    gds.times = current_gds_times();
    // 1 / (N * 1e6) rather than 1e-6 / N: N * 1e6 is exact, so one rounding
    // gives the double nearest to the true size (1e-9 exactly as written
    // for N = 1000, where 1e-6 / 1000 is one unit off). A scale of 0 gives
    // infinite units, which the encoder refuses.
    const double n = static_cast<double>(dbu_per_um);
    gds.user_units_per_dbu = 1.0 / n;
    // For N = 1000, the user units are 0.001 and the metres are 1e-9.
    gds.meters_per_dbu = 1.0 / (n * 1e6);

    // The cell map has no meaningful order; identifier order makes the file
    // reproducible.
    std::vector<ids::CellId> ids;
    ids.reserve(lib.cells().size());
    for (const auto& [id, cell] : lib.cells()) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [](ids::CellId a, ids::CellId b) {
        // Detached identifiers sort before numbered ones; each group is ordered by value.
        if (a.is_detached() != b.is_detached()) return a.is_detached();
        return a.value < b.value;
    });

    if (const std::string* shared = first_shared_name(lib, ids)) {
        return std::unexpected(IoError(GdsConversion{
            fmt::format("two cells are named '{}'; a GDSII library holds one structure per name", *shared)}));
    }

    // GDSII has no way to say a structure may not reference itself; a
    // reader of a cyclic file would expand it without end. Refused before
    // any file is touched.
    if (const std::optional<std::vector<ids::CellId>> cycle = library::find_cycle(lib)) {
        std::string path;
        // A cycle of A and B reads "'A' -> 'B'".
        for (ids::CellId id : *cycle) path += (path.empty() ? "'" : " -> '") + lib.get_cell(id)->name + "'";
        return std::unexpected(IoError(GdsConversion{fmt::format("the hierarchy is cyclic ({})", path)}));
    }

    gds.structures.reserve(ids.size());
    std::vector<ids::LayerId> layer_ids;
    std::unordered_map<ids::CellId, uint32_t> name_index;
    for (ids::CellId id : ids) {
        const library::Cell& cell = *lib.get_cell(id);
        GdsStructure& s = gds.structures.emplace_back();
        s.name = cell.name;
        s.times = gds.times;

        // The vector is reused from cell to cell to keep its capacity.
        layer_ids.clear();
        std::size_t shape_count = 0;
        for (const auto& [layer_id, layer] : cell.layers()) {
            layer_ids.push_back(layer_id);
            shape_count += layer.shapes().size();
        }
        // Sorting by layer and then datatype keeps the element order independent of the map's
        // order.
        std::sort(layer_ids.begin(), layer_ids.end(), [](ids::LayerId a, ids::LayerId b) {
            return a.layer != b.layer ? a.layer < b.layer : a.datatype < b.datatype;
        });
        s.elements.reserve(shape_count + cell.instances().size());
        // Five points per shape covers rectangles; longer polygons or paths simply grow the pool.
        s.points.reserve(5 * shape_count + cell.instances().size());
        for (ids::LayerId layer_id : layer_ids) {
            for (const geo::Shape& shape : cell.layers().at(layer_id).shapes()) add_shape(s, layer_id, shape);
        }

        // Child names go into the string pool once per child.
        name_index.clear();
        for (const library::Instance& inst : cell.instances()) {
            const library::Cell* child = lib.get_cell(inst.cell_id);
            // A missing child abandons the whole conversion, and the structures built so far go
            // with it.
            if (child == nullptr) {
                return std::unexpected(IoError(GdsConversion{
                    fmt::format("Referenced CellId {} not found in library", inst.cell_id.debug_string())}));
            }
            GdsElement e;
            e.kind = GdsElementKind::Sref;
            // The 0 is only a placeholder, replaced by the pool index that set_string assigns.
            auto [it, inserted] = name_index.try_emplace(inst.cell_id, 0);
            if (inserted) {
                s.set_string(e, child->name);
                it->second = e.string;
            } else {
                e.string = it->second;
            }
            const geo::Orientation o = inst.translate.orientation;
            // STRANS is always present, 0 when not mirrored; the reader's orientation_of turns it
            // and the ANGLE back into the same orientation.
            e.strans = geo::is_mirrored(o) ? kStransReflection : uint16_t{0};
            e.angle = angle_of(o);
            const geo::Vertex at{inst.translate.x, inst.translate.y};
            // The only point of an SREF is the instance origin.
            s.set_points(e, std::span<const geo::Vertex>(&at, 1));
            s.elements.push_back(e);
        }
    }
    return gds;
}

std::expected<void, IoError> GdsWriter::write_file(const design::Design& design, const std::string& path,
                                                   Interrupt interrupt) {
    auto gds = convert_library(design, design.technology().dbu_per_um());
    // Conversion errors are passed on unchanged, as GdsConversion.
    if (!gds) return std::unexpected(gds.error());
    auto written = encode_file(*gds, path, interrupt);
    // Only encoding and file errors get the "Failed to save GDS file" prefix.
    if (!written) return std::unexpected(IoError(GdsWrite{"Failed to save GDS file: " + written.error().message()}));
    return {};
}

}  // namespace qel::io::gds
