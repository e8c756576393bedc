#include "io/gds/gds_reader.hpp"

#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"
#include "io/gds/record_type.hpp"
#include "io/gds/record_view.hpp"
#include "io/gds/stream_decoder.hpp"
#include "util/saturate.hpp"
#include "util/string_hash.hpp"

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

// Builds cells from decoded structures. Every structure gets its identifier
// in file order (create_cell); references resolve by name against all the
// structures of the file, where a name shared by several means the last of
// them.
//
// Given the names up front (a decoded library) the builder creates every
// cell at once. Reading a stream, it creates each cell as its structure
// begins and looks ahead only when it meets the first reference: then the
// rest of the stream is framed once for the names still to come (from the
// current structure on), and those cells are created, still in file order.
// A file without references (most large flat files) is framed once only.
class CellBuilder : public DecodeSink {
public:
    CellBuilder(library::Library& lib, std::span<const std::string_view> names) : lib_(lib), all_named_(true) {
        for (std::string_view n : names) name_next(n);
    }
    CellBuilder(library::Library& lib, std::span<const uint8_t> stream) : lib_(lib), stream_(stream) {}

    std::optional<IoError> error() const { return error_; }

    void header(const GdsLibrary&) override {}

    void begin_structure(std::string_view name, const GdsTimes&) override {
        if (!all_named_) {
            name_next(name);
            current_name_ = name;
        }
        cell_ = library::Cell(std::string(name));
        last_name_.clear();
        last_child_.reset();
    }

    void element(const GdsElement& e, std::span<const geo::Vertex> pts, std::span<const GdsProperty>,
                 std::string_view string) override {
        switch (e.kind) {
            case GdsElementKind::Boundary:
                cell_.add_shape_unchecked(e.layer, e.type, geo::Shape(geo::Polygon(pts)));
                break;
            case GdsElementKind::Path:
                cell_.add_shape_unchecked(e.layer, e.type,
                                          geo::Shape(geo::Path(std::vector<geo::Vertex>(pts.begin(), pts.end()),
                                                               e.width.value_or(0), end_style_of(e.path_type))));
                break;
            case GdsElementKind::Box:
                if (!pts.empty()) cell_.add_shape_unchecked(e.layer, e.type, geo::Shape(box_of(pts)));
                break;
            case GdsElementKind::Sref: {
                if (e.string == kNoString || pts.empty()) break;
                if (!all_named_) name_the_rest();
                // Consecutive references mostly name the same cell.
                if (string != last_name_ || last_name_.empty()) {
                    last_name_.assign(string);
                    auto it = by_name_.find(string);
                    last_child_ = it == by_name_.end() ? std::nullopt : std::optional<ids::CellId>(it->second);
                }
                if (!last_child_) break;  // unknown structure: dropped
                library::Instance inst;
                inst.name = fmt::format("{}_{}", string, cell_.instances().size());
                inst.cell_id = *last_child_;
                inst.translate = geo::Translate{pts[0].x, pts[0].y, GdsReader::orientation_of(e.strans, e.angle)};
                cell_.add_instance(std::move(inst), lib_);
                break;
            }
            case GdsElementKind::Aref:
            case GdsElementKind::Text:
            case GdsElementKind::Node:
                break;
        }
    }

    void end_structure() override {
        const std::size_t index = next_structure_++;
        if (index >= ids_.size() || lib_.get_cell(ids_[index]) == nullptr) {
            if (!error_) {
                error_ = IoError(GdsConversion{fmt::format("Cell {} disappeared during import", cell_.name)});
            }
            return;
        }
        cell_.id = ids_[index];
        lib_.add_cell(std::move(cell_));
    }

private:
    void name_next(std::string_view name) {
        ids_.push_back(lib_.create_cell(std::string(name)));
        by_name_[std::string(name)] = ids_.back();
    }

    // The names of the structures after the current one. The current name
    // views its STRNAME record in the stream, so the look-ahead starts at
    // that record; should the view lie elsewhere, the whole stream is framed
    // and the names already created are skipped.
    void name_the_rest() {
        all_named_ = true;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(current_name_.data());
        const uint8_t* const begin = stream_.data();
        std::size_t skip = ids_.size();
        std::span<const uint8_t> rest = stream_;
        if (at >= begin + kRecordHeaderSize && at <= begin + stream_.size() &&
            at[-2] == static_cast<uint8_t>(RecordType::StrName)) {
            rest = stream_.subspan(static_cast<std::size_t>(at - begin) - kRecordHeaderSize);
            skip = 0;  // the scan finds no BGNSTR before the next structure
        }
        const std::vector<std::string_view> names = structure_names(rest);
        for (std::size_t i = skip; i < names.size(); ++i) name_next(names[i]);
    }

    library::Library& lib_;
    std::span<const uint8_t> stream_;
    bool all_named_ = false;
    std::string_view current_name_;
    std::vector<ids::CellId> ids_;
    util::StringMap<ids::CellId> by_name_;
    std::size_t next_structure_ = 0;
    library::Cell cell_;
    std::string last_name_;
    std::optional<ids::CellId> last_child_;
    std::optional<IoError> error_;
};

}  // namespace

uint32_t GdsReader::scale_of(const GdsLibrary& gds) {
    return util::saturate_u32(std::round(1e-6 / gds.meters_per_dbu));
}

std::expected<uint32_t, std::string> GdsReader::checked_scale_of(const GdsLibrary& gds) {
    const double user = gds.user_units_per_dbu;
    const double meters = gds.meters_per_dbu;
    if (!(user > 0) || !(meters > 0)) {
        return std::unexpected(
            fmt::format("invalid UNITS ({}, {}): the size of a database unit must be positive", user, meters));
    }
    const double scale = std::round(1e-6 / meters);
    if (!(scale >= 1 && scale <= 4294967295.0)) {
        return std::unexpected(fmt::format(
            "invalid UNITS ({}, {}): a database unit of {} m gives {} database units per micrometre, "
            "outside 1..4294967295",
            user, meters, meters, 1e-6 / meters));
    }
    return static_cast<uint32_t>(scale);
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

std::expected<GdsReadResult, IoError> GdsReader::read_file(const std::string& path, Interrupt interrupt) {
    auto fail = [](const CodecError& e) {
        return std::unexpected(IoError(GdsRead{"Failed to load GDS file: " + e.message()}));
    };
    auto bytes = read_file_bytes(path, interrupt);
    if (!bytes) return fail(bytes.error());
    return read_bytes(*bytes, interrupt);
}

std::expected<GdsReadResult, IoError> GdsReader::read_bytes(std::span<const uint8_t> bytes, Interrupt interrupt) {
    auto fail = [](const CodecError& e) {
        return std::unexpected(IoError(GdsRead{"Failed to load GDS file: " + e.message()}));
    };
    // Straight from the records into the cells: the same mapping as
    // convert_library, without building the library value in between.
    // The header comes first; the library is named after it.
    struct HeaderThenCells : DecodeSink {
        std::optional<GdsLibrary> header_value;
        std::optional<library::Library> lib;
        std::optional<CellBuilder> cells;
        std::span<const uint8_t> stream;
        void header(const GdsLibrary& h) override {
            header_value = h;
            lib.emplace(h.name);
            cells.emplace(*lib, stream);
        }
        void begin_structure(std::string_view name, const GdsTimes& t) override { cells->begin_structure(name, t); }
        void element(const GdsElement& e, std::span<const geo::Vertex> p, std::span<const GdsProperty> q,
                     std::string_view s) override {
            cells->element(e, p, q, s);
        }
        void end_structure() override { cells->end_structure(); }
    } sink;
    sink.stream = bytes;
    if (auto ok = decode_stream(bytes, sink, interrupt); !ok) return fail(ok.error());
    auto scale = checked_scale_of(*sink.header_value);
    if (!scale) return fail(CodecError(scale.error()));
    if (auto err = sink.cells->error()) return std::unexpected(*err);
    GdsReadResult result{std::move(*sink.lib), *scale};
    return result;
}

std::expected<GdsReadResult, IoError> GdsReader::convert_library(const GdsLibrary& gds) {
    auto scale = checked_scale_of(gds);
    if (!scale) return std::unexpected(IoError(GdsConversion{scale.error()}));
    GdsReadResult result{library::Library(gds.name), *scale};
    std::vector<std::string_view> names;
    names.reserve(gds.structures.size());
    for (const GdsStructure& s : gds.structures) names.push_back(s.name);
    CellBuilder cells(result.library, names);
    for (const GdsStructure& s : gds.structures) {
        cells.begin_structure(s.name, s.times);
        for (const GdsElement& e : s.elements) {
            // Elements whose ranges leave the pools are skipped, not read.
            if (std::size_t{e.first_point} + e.point_count > s.points.size() ||
                std::size_t{e.first_property} + e.property_count > s.properties.size()) {
                continue;
            }
            cells.element(e, s.points_of(e), s.properties_of(e), s.string_of(e));
        }
        cells.end_structure();
    }
    if (auto err = cells.error()) return std::unexpected(*err);
    return result;
}

}  // namespace qel::io::gds
