/*
 * Turns a GdsLibrary into GDSII bytes in memory. encode_stream appends every record through one
 * RecordWriter into a single reserved vector: the library records first, then for each structure
 * BGNSTR, STRNAME, its elements and ENDSTR, and finally ENDLIB. write_element checks an element's
 * pool ranges and its required string before it writes any of the element's records.
 * write_file_bytes passes finished bytes to replace_file and turns its error stage into a message,
 * and encode_file runs encoding and writing in that order.
 */
#include "io/gds/stream_encoder.hpp"

#include <array>

#include <fmt/format.h>

#include "io/gds/record_writer.hpp"
#include "io/replace_file.hpp"

namespace qel::io::gds {

namespace {

using Unexpected = std::unexpected<CodecError>;

// Puts the modified stamp in slots 0–5 and the accessed stamp in 6–11, the layout of the twelve
// values that BGNLIB and BGNSTR carry.
std::array<int16_t, 12> time_fields(const GdsTimes& t) {
    std::array<int16_t, 12> f{};
    for (int i = 0; i < 6; ++i) {
        f[i] = t.modified[i];
        f[6 + i] = t.accessed[i];
    }
    return f;
}

// Maps an element kind to the record that opens it. The return after the switch is reached only
// when kind holds a value outside the seven named kinds.
RecordType element_record(GdsElementKind kind) {
    switch (kind) {
        case GdsElementKind::Boundary: return RecordType::Boundary;
        case GdsElementKind::Path: return RecordType::Path;
        case GdsElementKind::Sref: return RecordType::Sref;
        case GdsElementKind::Aref: return RecordType::Aref;
        case GdsElementKind::Text: return RecordType::Text;
        case GdsElementKind::Node: return RecordType::Node;
        case GdsElementKind::Box: return RecordType::Box;
    }
    return RecordType::Boundary;
}

// TEXT, NODE and BOX have their own type records. Every other kind gets DATATYPE, although
// write_element calls this only for elements that are not references.
RecordType type_record(GdsElementKind kind) {
    switch (kind) {
        case GdsElementKind::Text: return RecordType::TextType;
        case GdsElementKind::Node: return RecordType::NodeType;
        case GdsElementKind::Box: return RecordType::BoxType;
        default: return RecordType::Datatype;
    }
}

// MAG and ANGLE are written only after a STRANS, so they are dropped when strans is absent even if
// they are set. Each one is a single-value REAL8 record, and an error from real8s ends the
// element.
std::expected<void, CodecError> write_strans(RecordWriter& w, const GdsElement& e) {
    if (!e.strans) return {};
    w.bits(RecordType::Strans, *e.strans);
    if (e.mag) {
        const double v[1] = {*e.mag};
        if (auto r = w.real8s(RecordType::Mag, v); !r) return r;
    }
    if (e.angle) {
        const double v[1] = {*e.angle};
        if (auto r = w.real8s(RecordType::Angle, v); !r) return r;
    }
    return {};
}

std::expected<void, CodecError> write_element(RecordWriter& w, const GdsStructure& s, const GdsElement& e) {
    // The sum is taken in size_t so the two uint32 values cannot wrap. For example, first_point
    // 0xFFFFFFFF with count 2 would wrap to 1 in uint32, but here it is 4294967297 and is refused.
    if (std::size_t{e.first_point} + e.point_count > s.points.size()) {
        return Unexpected(CodecError(fmt::format("an element of structure {} refers to points outside its pool", s.name)));
    }
    if (std::size_t{e.first_property} + e.property_count > s.properties.size()) {
        return Unexpected(
            CodecError(fmt::format("an element of structure {} refers to properties outside its pool", s.name)));
    }
    // SREF and AREF need an SNAME, and TEXT needs a STRING. A missing or out-of-pool index is
    // reported here, before anything is written, so s.strings[e.string] below is always in range.
    const bool is_ref = e.kind == GdsElementKind::Sref || e.kind == GdsElementKind::Aref;
    const bool needs_string = is_ref || e.kind == GdsElementKind::Text;
    if (needs_string && e.string >= s.strings.size()) {
        return Unexpected(CodecError(fmt::format("a {} element of structure {} has no {}",
                                                 record_name(static_cast<uint8_t>(element_record(e.kind))), s.name,
                                                 is_ref ? "SNAME" : "STRING")));
    }
    // Record order: the element record, ELFLAGS, PLEX, then either SNAME, STRANS and COLROW for
    // references or LAYER, the type record and the kind-specific options for the other kinds, then
    // XY, STRING, the properties and ENDEL.
    w.no_data(element_record(e.kind));
    if (e.elflags) w.bits(RecordType::ElFlags, *e.elflags);
    if (e.plex) w.int32(RecordType::Plex, *e.plex);
    std::expected<void, CodecError> ok;
    if (is_ref) {
        if (!(ok = w.ascii(RecordType::Sname, s.strings[e.string]))) return ok;
        if (!(ok = write_strans(w, e))) return ok;
        if (e.kind == GdsElementKind::Aref) {
            const int16_t colrow[2] = {static_cast<int16_t>(e.columns), static_cast<int16_t>(e.rows)};
            if (!(ok = w.int16s(RecordType::ColRow, colrow))) return ok;
        }
    } else {
        w.int16(RecordType::Layer, static_cast<int16_t>(e.layer));
        w.int16(type_record(e.kind), static_cast<int16_t>(e.type));
        // Options that the kind does not use are skipped silently, for example a width set on a
        // BOUNDARY.
        if (e.kind == GdsElementKind::Text && e.presentation) w.bits(RecordType::Presentation, *e.presentation);
        if (e.kind == GdsElementKind::Path || e.kind == GdsElementKind::Text) {
            if (e.path_type) w.int16(RecordType::PathType, *e.path_type);
            if (e.width) w.int32(RecordType::Width, *e.width);
        }
        if (e.kind == GdsElementKind::Path) {
            if (e.begin_extension) w.int32(RecordType::BgnExtn, *e.begin_extension);
            if (e.end_extension) w.int32(RecordType::EndExtn, *e.end_extension);
        }
        if (e.kind == GdsElementKind::Text) {
            if (!(ok = write_strans(w, e))) return ok;
        }
    }
    // Every kind gets an XY record with whatever its pool range holds; the number of points is not
    // checked against the kind here.
    w.points(s.points_of(e));
    // STRING comes after XY for text.
    if (e.kind == GdsElementKind::Text) {
        if (!(ok = w.ascii(RecordType::String, s.strings[e.string]))) return ok;
    }
    // Each property becomes a PROPATTR record followed by a PROPVALUE record, in pool order.
    for (const GdsProperty& p : s.properties_of(e)) {
        w.int16(RecordType::PropAttr, p.attribute);
        if (!(ok = w.ascii(RecordType::PropValue, p.value))) return ok;
    }
    w.no_data(RecordType::EndEl);
    return {};
}

}  // namespace

// The reservation is only an estimate: 256 bytes plus, for each structure, 64, the name length, 8
// per point and 40 per element. A structure "TOP" with 100 elements and 500 points reserves
// 256+64+3+4000+4000 = 8323 bytes, and the vector still grows if that is too little.
std::expected<std::vector<uint8_t>, CodecError> encode_stream(const GdsLibrary& lib, Interrupt interrupt) {
    InterruptEvery poll(interrupt);
    std::vector<uint8_t> out;
    std::size_t estimate = 256;
    for (const GdsStructure& s : lib.structures) {
        estimate += 64 + s.name.size() + 8 * s.points.size() + 40 * s.elements.size();
    }
    out.reserve(estimate);
    RecordWriter w(out);
    std::expected<void, CodecError> ok;
    w.int16(RecordType::Header, lib.version);
    const auto lib_times = time_fields(lib.times);
    // Writer errors are rewrapped because this function returns bytes, not void.
    if (!(ok = w.int16s(RecordType::BgnLib, lib_times))) return Unexpected(ok.error());
    if (!(ok = w.ascii(RecordType::LibName, lib.name))) return Unexpected(ok.error());
    const double units[2] = {lib.user_units_per_dbu, lib.meters_per_dbu};
    if (!(ok = w.real8s(RecordType::Units, units))) return Unexpected(ok.error());
    for (const GdsStructure& s : lib.structures) {
        const auto times = time_fields(s.times);
        if (!(ok = w.int16s(RecordType::BgnStr, times))) return Unexpected(ok.error());
        if (!(ok = w.ascii(RecordType::StrName, s.name))) return Unexpected(ok.error());
        for (const GdsElement& e : s.elements) {
            // poll.step is given the bytes written so far. On a stop, the partial output is
            // dropped and the function fails with the interrupted text.
            if (poll.step(out.size())) return Unexpected(CodecError(kInterruptedText));
            if (!(ok = write_element(w, s, e))) return Unexpected(ok.error());
        }
        w.no_data(RecordType::EndStr);
    }
    w.no_data(RecordType::EndLib);
    // The size is known now: the bar's total, already reached.
    interrupt.set_total(out.size());
    interrupt.set_done(out.size());
    return out;
}

// Create and Write failures get messages that name the path; any other stage passes its reason
// through unchanged.
std::expected<void, CodecError> write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                                 Interrupt interrupt) {
    auto written = replace_file(path, bytes, interrupt);
    if (written) return {};
    const OutputFileError& e = written.error();
    switch (e.stage) {
        case OutputFileError::Stage::Create: return Unexpected(CodecError(fmt::format("cannot create {}: {}", path, e.reason)));
        case OutputFileError::Stage::Write: return Unexpected(CodecError(fmt::format("cannot write {}: {}", path, e.reason)));
        default: return Unexpected(CodecError(e.reason));
    }
}

// The whole stream is built before the file is touched, and the same interrupt serves both steps.
std::expected<void, CodecError> encode_file(const GdsLibrary& lib, const std::string& path, Interrupt interrupt) {
    auto bytes = encode_stream(lib, interrupt);
    if (!bytes) return Unexpected(bytes.error());
    return write_file_bytes(path, *bytes, interrupt);
}

}  // namespace qel::io::gds
