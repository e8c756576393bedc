/*
 * Decodes a GDSII stream held in memory into calls on a DecodeSink. Decoder pulls records from
 * RecordCursor and checks the library header. It then reads each BGNSTR to ENDSTR structure and
 * each element up to ENDEL. The sink gets one header call, a begin/end pair per structure and one
 * call per element. Element points, properties and string sit in scratch buffers that the sink
 * must copy during that call. LibraryBuilder is the sink that gathers everything into a
 * GdsLibrary; structure_names is a separate scan of record headers only.
 */
#include "io/gds/stream_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "io/gds/record_type.hpp"
#include "io/gds/record_view.hpp"
#include "io/input_file.hpp"
#include "util/string_hash.hpp"

namespace qel::io::gds {

namespace {

using Unexpected = std::unexpected<CodecError>;

// Every decoder error carries the offset of the record's header, so the message points at the
// start of the offending record.
Unexpected fail_at(const RecordView& r, std::string_view what) {
    return Unexpected(CodecError(fmt::format("{} at byte offset {}", what, r.offset)));
}

// These are the seven record numbers that open an element; element() maps each one to its
// GdsElementKind.
bool is_element_start(uint8_t type) {
    switch (static_cast<RecordType>(type)) {
        case RecordType::Boundary:
        case RecordType::Path:
        case RecordType::Sref:
        case RecordType::Aref:
        case RecordType::Text:
        case RecordType::Node:
        case RecordType::Box:
            return true;
        default:
            return false;
    }
}

// decode_stream builds one Decoder per call and runs it once. The cursor only moves forward, and
// the scratch members belong to the element being read.
class Decoder {
public:
    Decoder(std::span<const uint8_t> bytes, DecodeSink& sink, Interrupt interrupt)
        : cursor_(bytes), sink_(sink), interrupt_(interrupt) {}

    // Only the header fields of lib are filled. sink_.header gets lib once, when the first BGNSTR
    // or ENDLIB shows that the header is complete. Decoding returns at ENDLIB, and bytes after it
    // are never read.
    std::expected<void, CodecError> run() {
        GdsLibrary lib;  // the header only; structures go to the sink
        auto first = next();
        if (!first) return Unexpected(first.error());
        if (first->type != static_cast<uint8_t>(RecordType::Header)) {
            return fail_at(*first, fmt::format("the stream starts with {} instead of HEADER",
                                               record_name(first->type)));
        }
        // HEADER must hold at least one INT16, the version; any further values are ignored.
        if (auto v = int16s(*first, 1); !v) return Unexpected(v.error());
        lib.version = first->i16(0);

        // BGNLIB, LIBNAME and UNITS may come in any order and may repeat; a repeated record
        // overwrites the earlier value.
        bool have_bgnlib = false, have_libname = false, have_units = false;
        for (;;) {
            auto r = next();
            if (!r) return Unexpected(r.error());
            switch (static_cast<RecordType>(r->type)) {
                case RecordType::BgnLib:
                    if (auto t = times(*r, lib.times); !t) return Unexpected(t.error());
                    have_bgnlib = true;
                    continue;
                case RecordType::LibName:
                    if (auto s = ascii(*r); !s) return Unexpected(s.error());
                    lib.name = std::string(r->ascii());
                    have_libname = true;
                    continue;
                case RecordType::Units:
                    // UNITS holds two REAL8 values: user units per database unit, then meters per
                    // database unit. Any further reals are ignored.
                    if (auto v = check(*r, DataType::Real8, 8, 2); !v) return Unexpected(v.error());
                    lib.user_units_per_dbu = r->real8(0);
                    lib.meters_per_dbu = r->real8(1);
                    have_units = true;
                    continue;
                case RecordType::BgnStr:
                case RecordType::EndLib:
                    // This break leaves only the switch and reaches the completeness checks below.
                    // The other cases use continue to read the next record.
                    break;
                default:
                    if (skippable_outside_elements(*r)) continue;
                    return fail_at(*r, fmt::format("unexpected {} in the library header", record_name(r->type)));
            }
            // BGNSTR or ENDLIB: the header is complete.
            if (!have_bgnlib) return fail_at(*r, "missing BGNLIB before the first structure");
            if (!have_libname) return fail_at(*r, "missing LIBNAME before the first structure");
            if (!have_units) return fail_at(*r, "missing UNITS before the first structure");
            sink_.header(lib);
            // An empty library, with HEADER through ENDLIB and no structures, is accepted.
            if (r->type == static_cast<uint8_t>(RecordType::EndLib)) return {};
            if (auto s = structure(*r); !s) return Unexpected(s.error());
            // This break leaves the header loop after the first structure; the loop below reads
            // the rest.
            break;
        }
        // Between structures, only BGNSTR, ENDLIB and the skippable records may appear. Each
        // structure() call consumes records through its ENDSTR.
        for (;;) {
            auto r = next();
            if (!r) return Unexpected(r.error());
            if (r->type == static_cast<uint8_t>(RecordType::EndLib)) return {};
            if (r->type == static_cast<uint8_t>(RecordType::BgnStr)) {
                if (auto s = structure(*r); !s) return Unexpected(s.error());
                continue;
            }
            if (skippable_outside_elements(*r)) continue;
            return fail_at(*r, fmt::format("unexpected {} between structures", record_name(r->type)));
        }
    }

private:
    // The next record that is not of an unknown type; the end of the buffer
    // before ENDLIB is an error.
    std::expected<RecordView, CodecError> next() {
        for (;;) {
            // The interrupt is stepped once per record, unknown records included, with the offset
            // of the record about to be framed. A true result ends decoding with kInterruptedText.
            if (interrupt_.step(cursor_.offset())) return Unexpected(CodecError(kInterruptedText));
            auto r = cursor_.next();
            if (!r) return Unexpected(r.error());
            if (!r->has_value()) {
                return Unexpected(CodecError(
                    fmt::format("unexpected end of stream at byte offset {}: no ENDLIB", cursor_.offset())));
            }
            // Unknown record numbers (above 0x3B) are skipped whatever their data type or content,
            // once framing has checked their length.
            if (!is_known_record((*r)->type)) continue;
            return **r;
        }
    }

    // Records that may appear between the structural ones and carry nothing
    // we keep.
    static bool skippable_outside_elements(const RecordView& r) {
        // These records are accepted in the library header, between structures, and between the
        // elements of a structure. Inside an element they are not accepted: element() has its own
        // list, and it reads PROPATTR before this could.
        switch (static_cast<RecordType>(r.type)) {
            case RecordType::LibDirSize:
            case RecordType::SrfName:
            case RecordType::LibSecur:
            case RecordType::RefLibs:
            case RecordType::Fonts:
            case RecordType::AttrTable:
            case RecordType::Generations:
            case RecordType::Format:
            case RecordType::Mask:
            case RecordType::EndMasks:
            case RecordType::StypTable:
            case RecordType::StrType:
            case RecordType::TapeNum:
            case RecordType::TapeCode:
            case RecordType::Reserved:
            case RecordType::StrClass:
            // Library and structure properties are not part of the standard
            // but some writers emit them; we keep none.
            case RecordType::PropAttr:
            case RecordType::PropValue:
                return true;
            default:
                return false;
        }
    }

    // Data type and size checks before a record's values are read. A bit
    // array is two bytes, so a writer that tags one as a 16-bit integer is
    // accepted as well.
    static std::expected<void, CodecError> check(const RecordView& r, DataType want, std::size_t unit,
                                                 std::size_t min_count) {
        const auto got = static_cast<DataType>(r.data_type);
        const bool bit_ok = want == DataType::BitArray && got == DataType::Int16;
        if (got != want && !bit_ok) {
            return fail_at(r, fmt::format("{} record has data type {} instead of {}", record_name(r.type),
                                          r.data_type, static_cast<int>(want)));
        }
        // Passing unit 0, as ascii() does, skips both size checks, so a string record may hold any
        // number of bytes, including zero.
        if (unit > 0 && r.data.size() % unit != 0) {
            return fail_at(r, fmt::format("{} record has {} data bytes, not a multiple of {}",
                                          record_name(r.type), r.data.size(), unit));
        }
        // For example, UNITS with 8 data bytes gives 8 / 8 = 1 value, which is fewer than 2, so
        // the message asks for 16 bytes.
        if (unit > 0 && r.data.size() / unit < min_count) {
            return fail_at(r, fmt::format("{} record is too short: {} data bytes, {} needed", record_name(r.type),
                                          r.data.size(), unit * min_count));
        }
        return {};
    }
    static std::expected<void, CodecError> int16s(const RecordView& r, std::size_t n) {
        return check(r, DataType::Int16, 2, n);
    }
    static std::expected<void, CodecError> int32s(const RecordView& r, std::size_t n) {
        return check(r, DataType::Int32, 4, n);
    }
    static std::expected<void, CodecError> bits(const RecordView& r) { return check(r, DataType::BitArray, 2, 1); }
    static std::expected<void, CodecError> ascii(const RecordView& r) { return check(r, DataType::Ascii, 0, 0); }

    static std::expected<void, CodecError> times(const RecordView& r, GdsTimes& out) {
        // Some writers leave the access time out; take what is there.
        if (auto v = int16s(r, 6); !v) return v;
        // The check above guarantees at least six values; values past the twelfth are ignored.
        const std::size_t n = r.count16();
        for (std::size_t i = 0; i < 6; ++i) out.modified[i] = r.i16(i);
        // Each access value falls back to the matching modification value when the record stops
        // short of it. With 9 values, accessed[0..2] come from the record and accessed[3..5] copy
        // modified[3..5].
        for (std::size_t i = 0; i < 6; ++i) out.accessed[i] = (6 + i < n) ? r.i16(6 + i) : out.modified[i];
        return {};
    }

    // STRNAME must be the next known record after BGNSTR. The name passed to the sink views the
    // input buffer, not a copy.
    std::expected<void, CodecError> structure(const RecordView& bgnstr) {
        GdsTimes times_value;
        if (auto t = times(bgnstr, times_value); !t) return t;
        auto name = next();
        if (!name) return Unexpected(name.error());
        if (name->type != static_cast<uint8_t>(RecordType::StrName)) {
            return fail_at(*name, fmt::format("BGNSTR is followed by {} instead of STRNAME", record_name(name->type)));
        }
        if (auto a = ascii(*name); !a) return a;
        const std::string_view structure_name = name->ascii();
        sink_.begin_structure(structure_name, times_value);
        for (;;) {
            auto r = next();
            if (!r) return Unexpected(r.error());
            // end_structure is called only here. After an error inside a structure, the sink has
            // seen begin_structure without a matching end.
            if (r->type == static_cast<uint8_t>(RecordType::EndStr)) {
                sink_.end_structure();
                return {};
            }
            if (is_element_start(r->type)) {
                if (auto e = element(*r); !e) return e;
                continue;
            }
            if (skippable_outside_elements(*r)) continue;
            return fail_at(*r, fmt::format("unexpected {} in structure {}", record_name(r->type), structure_name));
        }
    }

    // Reads one element from its opening record to ENDEL, gathering values into e and the scratch
    // members. finish then checks what the kind requires and hands the element to the sink.
    std::expected<void, CodecError> element(const RecordView& start) {
        GdsElement e;
        e.kind = static_cast<GdsElementKind>([&] {
            switch (static_cast<RecordType>(start.type)) {
                case RecordType::Boundary: return GdsElementKind::Boundary;
                case RecordType::Path: return GdsElementKind::Path;
                case RecordType::Sref: return GdsElementKind::Sref;
                case RecordType::Aref: return GdsElementKind::Aref;
                case RecordType::Text: return GdsElementKind::Text;
                case RecordType::Node: return GdsElementKind::Node;
                // Only BOX reaches this case, because is_element_start admits exactly the seven
                // numbers listed.
                default: return GdsElementKind::Box;
            }
        }());
        const uint8_t kind_record = start.type;
        bool have_layer = false, have_type = false, have_xy = false, have_colrow = false;
        // Scratch buffers, reused from element to element.
        points_.clear();
        properties_.clear();
        // Clearing string_ keeps a previous element's text from reaching this element.
        string_ = {};
        bool last_was_xy = false;
        // This is the fast path for the most common BOUNDARY. It consumes four records but steps
        // the interrupt only once, with the offset after all four.
        if (kind_record == static_cast<uint8_t>(RecordType::Boundary) && plain_boundary(e)) {
            if (interrupt_.step(cursor_.offset())) return Unexpected(CodecError(kInterruptedText));
            // The plain form always has LAYER, DATATYPE and XY, and never COLROW.
            return finish(start, e, true, true, true, false);
        }
        for (;;) {
            auto r = next();
            if (!r) return Unexpected(r.error());
            const bool is_xy = r->type == static_cast<uint8_t>(RecordType::Xy);
            // Consecutive XY records extend one list, matching RecordWriter::points, which splits
            // long lists at 8191 points. An XY that follows any other record, once a list exists,
            // is an error.
            if (is_xy && have_xy && !last_was_xy) {
                return fail_at(*r, fmt::format("second XY list in {} element", record_name(kind_record)));
            }
            last_was_xy = is_xy;
            std::expected<void, CodecError> ok;
            switch (static_cast<RecordType>(r->type)) {
                case RecordType::EndEl:
                    return finish(start, e, have_layer, have_type, have_xy, have_colrow);
                case RecordType::Layer:
                    if (!(ok = int16s(*r, 1))) return ok;
                    // LAYER and the type numbers are read unsigned, so a stored -1 becomes 65535;
                    // PATHTYPE stays signed.
                    e.layer = r->u16(0);
                    have_layer = true;
                    break;
                case RecordType::Datatype:
                case RecordType::TextType:
                case RecordType::NodeType:
                case RecordType::BoxType:
                    if (!(ok = int16s(*r, 1))) return ok;
                    // All four type records write the same field, and finish does not match the
                    // record to the kind, so a DATATYPE inside a TEXT also satisfies its type
                    // check.
                    e.type = r->u16(0);
                    have_type = true;
                    break;
                case RecordType::PathType:
                    if (!(ok = int16s(*r, 1))) return ok;
                    e.path_type = r->i16(0);
                    break;
                case RecordType::Width:
                    if (!(ok = int32s(*r, 1))) return ok;
                    e.width = r->i32(0);
                    break;
                case RecordType::BgnExtn:
                    if (!(ok = int32s(*r, 1))) return ok;
                    e.begin_extension = r->i32(0);
                    break;
                case RecordType::EndExtn:
                    if (!(ok = int32s(*r, 1))) return ok;
                    e.end_extension = r->i32(0);
                    break;
                case RecordType::Presentation:
                    if (!(ok = bits(*r))) return ok;
                    // bits() guarantees at least one 2-byte value; any further values are ignored.
                    e.presentation = r->u16(0);
                    break;
                case RecordType::Strans:
                    if (!(ok = bits(*r))) return ok;
                    e.strans = r->u16(0);
                    break;
                case RecordType::Mag:
                    if (!(ok = check(*r, DataType::Real8, 8, 1))) return ok;
                    e.mag = r->real8(0);
                    break;
                case RecordType::Angle:
                    if (!(ok = check(*r, DataType::Real8, 8, 1))) return ok;
                    e.angle = r->real8(0);
                    break;
                case RecordType::ElFlags:
                    if (!(ok = bits(*r))) return ok;
                    e.elflags = r->u16(0);
                    break;
                case RecordType::Plex:
                    if (!(ok = int32s(*r, 1))) return ok;
                    e.plex = r->i32(0);
                    break;
                case RecordType::ColRow:
                    if (!(ok = int16s(*r, 2))) return ok;
                    // COLROW holds the column count first, then the row count.
                    e.columns = r->u16(0);
                    e.rows = r->u16(1);
                    have_colrow = true;
                    break;
                case RecordType::Sname:
                case RecordType::String:
                    if (!(ok = ascii(*r))) return ok;
                    string_ = r->ascii();
                    // This sets only a marker that a string is present. The text stays in string_,
                    // and the sink decides the stored index; LibraryBuilder interns it. SNAME and
                    // STRING share the marker, so a later one replaces an earlier one.
                    e.string = 0;
                    break;
                case RecordType::Xy: {
                    // Zero coordinates are allowed, and an empty XY still counts as present for
                    // finish.
                    if (!(ok = int32s(*r, 0))) return ok;
                    // For example, 12 data bytes are 3 coordinates, which is not a whole number of
                    // pairs.
                    if (r->count32() % 2 != 0) {
                        return fail_at(*r, "XY record holds an odd number of coordinates");
                    }
                    const std::size_t n = r->count32() / 2;
                    // Growth is bounded by the record's length, which was
                    // checked against the buffer; resize keeps the scratch
                    // buffer's geometric growth.
                    const std::size_t at = points_.size();
                    points_.resize(at + n);
                    for (std::size_t i = 0; i < n; ++i) points_[at + i] = {r->i32(2 * i), r->i32(2 * i + 1)};
                    have_xy = true;
                    break;
                }
                // PROPVALUE must be the very next known record. A PROPVALUE on its own inside an
                // element falls to the default case and fails.
                case RecordType::PropAttr: {
                    if (!(ok = int16s(*r, 1))) return ok;
                    const int16_t attribute = r->i16(0);
                    auto v = next();
                    if (!v) return Unexpected(v.error());
                    if (v->type != static_cast<uint8_t>(RecordType::PropValue)) {
                        return fail_at(*v, fmt::format("PROPATTR is followed by {} instead of PROPVALUE",
                                                       record_name(v->type)));
                    }
                    if (!(ok = ascii(*v))) return ok;
                    // The value is copied into the property, so properties do not depend on the
                    // input buffer.
                    properties_.push_back(GdsProperty{attribute, std::string(v->ascii())});
                    break;
                }
                case RecordType::TextNode:
                case RecordType::Spacing:
                case RecordType::Uinteger:
                case RecordType::Ustring:
                case RecordType::ElKey:
                case RecordType::LinkType:
                case RecordType::LinkKeys:
                case RecordType::Reserved:
                    break;  // obsolete or unreleased: nothing to keep
                default:
                    return fail_at(*r, fmt::format("unexpected {} inside {} element", record_name(r->type),
                                                       record_name(kind_record)));
            }
        }
    }

    // Values of records that the element's kind does not carry (a stray
    // PATHTYPE in a BOUNDARY, an ANGLE without STRANS) are read and then
    // dropped: the value holds only what the format gives the kind, which
    // is exactly what the encoder writes back.
    // Nearly every BOUNDARY is LAYER, DATATYPE, XY and ENDEL, each of the
    // plainest form: one 2-byte LAYER and DATATYPE value, whole coordinate
    // pairs. Those four records are framed and checked here in one go;
    // anything else (another record, another length or data type, a record
    // past the end) leaves the cursor as it was and returns false, and the
    // general loop reads the element, with its messages. What this accepts,
    // the loop accepts with the same result.
    bool plain_boundary(GdsElement& e) {
        const std::span<const uint8_t> b = cursor_.rest();
        constexpr std::size_t kHead = 12;  // LAYER and DATATYPE, 6 bytes each
        // 20 bytes cover LAYER, DATATYPE and the XY header. The XY body and ENDEL are
        // bounds-checked once the XY length has been read.
        if (b.size() < kHead + 2 * kRecordHeaderSize) return false;
        const auto u16 = [&](std::size_t o) { return static_cast<uint16_t>((b[o] << 8) | b[o + 1]); };
        constexpr uint8_t kInt16 = static_cast<uint8_t>(DataType::Int16);
        constexpr uint8_t kInt32 = static_cast<uint8_t>(DataType::Int32);
        // A length of exactly 6 means one INT16 value at bytes 4 and 5. Any longer LAYER or
        // DATATYPE goes to the general loop, which reads its first value the same way.
        if (u16(0) != 6 || b[2] != static_cast<uint8_t>(RecordType::Layer) || b[3] != kInt16) return false;
        if (u16(6) != 6 || b[8] != static_cast<uint8_t>(RecordType::Datatype) || b[9] != kInt16) return false;
        const std::size_t xy = u16(kHead);
        // For example, 3 points give xy = 4 + 24 = 28, and (28 - 4) % 8 == 0. An XY with no points
        // (xy = 4) passes here too, as it does in the loop.
        if (xy < kRecordHeaderSize || (xy - kRecordHeaderSize) % 8 != 0 ||
            b[kHead + 2] != static_cast<uint8_t>(RecordType::Xy) || b[kHead + 3] != kInt32)
            return false;
        const std::size_t end = kHead + xy;
        // The size test also proves that the XY body lies inside the buffer, since end + 4 covers
        // it. ENDEL's data-type byte is not checked, just as the general loop does not check it.
        if (b.size() < end + kRecordHeaderSize || u16(end) != kRecordHeaderSize ||
            b[end + 2] != static_cast<uint8_t>(RecordType::EndEl))
            return false;
        e.layer = u16(4);
        e.type = u16(10);
        const std::size_t n = (xy - kRecordHeaderSize) / 8;
        // element() cleared points_, so after resize it holds only this element's points.
        points_.resize(n);
        const uint8_t* p = b.data() + kHead + kRecordHeaderSize;
        for (std::size_t i = 0; i < n; ++i, p += 8) {
            uint32_t x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + 4, 4);
            points_[i] = {static_cast<int32_t>(__builtin_bswap32(x)), static_cast<int32_t>(__builtin_bswap32(y))};
        }
        // Moves past all four records at once, 12 + xy + 4 bytes, so the cursor lands on the
        // record after ENDEL.
        cursor_.skip(end + kRecordHeaderSize);
        return true;
    }

    static void drop_foreign_records(GdsElement& e) {
        const bool path = e.kind == GdsElementKind::Path;
        const bool text = e.kind == GdsElementKind::Text;
        const bool ref = e.kind == GdsElementKind::Sref || e.kind == GdsElementKind::Aref;
        // After these resets, WIDTH and PATHTYPE survive only in PATH and TEXT, the extensions
        // only in PATH, and PRESENTATION only in TEXT. STRANS and the string survive only in SREF,
        // AREF and TEXT.
        if (!path && !text) {
            e.path_type.reset();
            e.width.reset();
        }
        if (!path) {
            e.begin_extension.reset();
            e.end_extension.reset();
        }
        if (!text) e.presentation.reset();
        if (!ref && !text) {
            e.strans.reset();
            e.string = kNoString;
        }
        // This runs after the STRANS reset above, so MAG and ANGLE are also dropped in every kind
        // that lost STRANS.
        if (!e.strans) {
            e.mag.reset();
            e.angle.reset();
        }
        if (e.kind != GdsElementKind::Aref) e.columns = e.rows = 0;
        // References carry no layer or type, so values from stray LAYER or DATATYPE records are
        // cleared to 0.
        if (ref) e.layer = e.type = 0;
    }

    std::expected<void, CodecError> finish(const RecordView& start, GdsElement& e, bool have_layer, bool have_type,
                                           bool have_xy, bool have_colrow) {
        // record_info cannot return null here, because start is always one of the seven element
        // records.
        const std::string_view kind_name = record_info(start.type)->name;
        // The offsets are 0 because the scratch buffers hold only this element; LibraryBuilder
        // rebases them onto its structure's pools.
        e.first_point = 0;
        e.point_count = static_cast<uint32_t>(points_.size());
        e.first_property = 0;
        e.property_count = static_cast<uint32_t>(properties_.size());
        auto missing = [&](std::string_view what) {
            return fail_at(start, fmt::format("{} element without {}", kind_name, what));
        };
        auto count_is = [&](std::size_t want) -> std::expected<void, CodecError> {
            if (e.point_count == want) return {};
            return fail_at(start, fmt::format("{} element with {} point(s) instead of {}", kind_name,
                                              e.point_count, want));
        };
        // The checks below run after the drop, so a string read inside a BOUNDARY is already gone
        // and satisfies nothing.
        drop_foreign_records(e);
        const bool has_string = e.string != kNoString;
        const char* type_name = "DATATYPE";
        switch (e.kind) {
            case GdsElementKind::Text: type_name = "TEXTTYPE"; break;
            case GdsElementKind::Node: type_name = "NODETYPE"; break;
            case GdsElementKind::Box: type_name = "BOXTYPE"; break;
            default: break;
        }
        // SREF and AREF need no LAYER or type record; any other kind needs both.
        const bool layered = e.kind != GdsElementKind::Sref && e.kind != GdsElementKind::Aref;
        if (layered && !have_layer) return missing("LAYER");
        if (layered && !have_type) return missing(type_name);
        if (!have_xy) return missing("XY");
        std::expected<void, CodecError> ok;
        switch (e.kind) {
            case GdsElementKind::Boundary:
            case GdsElementKind::Path:
                break;  // any number of points; the layout database accepts them all
            case GdsElementKind::Sref:
                if (!has_string) return missing("SNAME");
                if (!(ok = count_is(1))) return ok;
                break;
            case GdsElementKind::Aref:
                if (!has_string) return missing("SNAME");
                if (!have_colrow) return missing("COLROW");
                if (!(ok = count_is(3))) return ok;
                break;
            case GdsElementKind::Text:
                if (!has_string) return missing("STRING");
                if (!(ok = count_is(1))) return ok;
                break;
            case GdsElementKind::Node:
                // NODE needs at least one point. count_is(1) is used here only to build the
                // message, since 0 never equals 1.
                if (e.point_count == 0) return count_is(1);
                break;
            case GdsElementKind::Box:
                if (!(ok = count_is(5))) return ok;
                break;
        }
        // points_ and properties_ are overwritten by the next element, so the sink must copy what
        // it keeps during this call.
        sink_.element(e, points_, properties_, string_);
        return {};
    }

    RecordCursor cursor_;
    DecodeSink& sink_;
    InterruptEvery interrupt_;
    std::vector<geo::Vertex> points_;
    std::vector<GdsProperty> properties_;
    std::string_view string_;  // views the input buffer
};

// Builds the library value: every element's points, properties and strings
// go into its structure's pools.
class LibraryBuilder : public DecodeSink {
public:
    explicit LibraryBuilder(GdsLibrary& lib) : lib_(lib) {}

    // Copies only these fields; the header value from run never holds any structures.
    void header(const GdsLibrary& header) override {
        lib_.version = header.version;
        lib_.name = header.name;
        lib_.times = header.times;
        lib_.user_units_per_dbu = header.user_units_per_dbu;
        lib_.meters_per_dbu = header.meters_per_dbu;
    }
    void begin_structure(std::string_view name, const GdsTimes& times) override {
        GdsStructure& s = lib_.structures.emplace_back();
        s.name = std::string(name);
        s.times = times;
        // String indices are per structure, so the interning map restarts along with each
        // structure's own strings pool.
        interned_.clear();
    }
    void element(const GdsElement& element, std::span<const geo::Vertex> points,
                 std::span<const GdsProperty> properties, std::string_view string) override {
        // begin_structure always comes first, so back() is the structure currently being read.
        GdsStructure& s = lib_.structures.back();
        GdsElement e = element;
        // Rebases the element's 0-based offsets onto the end of the pools. For example, with 40
        // points already in s, this element's points start at index 40.
        e.first_point = static_cast<uint32_t>(s.points.size());
        s.points.insert(s.points.end(), points.begin(), points.end());
        e.first_property = static_cast<uint32_t>(s.properties.size());
        s.properties.insert(s.properties.end(), properties.begin(), properties.end());
        // Elements without a string keep kNoString; the others get the index of their text in
        // s.strings.
        if (e.string != kNoString) e.string = intern(s, string);
        s.elements.push_back(e);
    }
    void end_structure() override {}

private:
    uint32_t intern(GdsStructure& s, std::string_view text) {
        auto it = interned_.find(text);
        if (it != interned_.end()) return it->second;
        const auto index = static_cast<uint32_t>(s.strings.size());
        s.strings.emplace_back(text);
        // The key is an owning copy, because text may view the input buffer.
        interned_.emplace(std::string(text), index);
        return index;
    }

    GdsLibrary& lib_;
    // SNAME interning for the current structure: a hierarchy of a million
    // references to a few cells keeps a few strings.
    util::StringMap<uint32_t> interned_;
};

}  // namespace

std::expected<void, CodecError> decode_stream(std::span<const uint8_t> bytes, DecodeSink& sink, Interrupt interrupt) {
    // set_total comes before decoding so that each step can be measured against the whole buffer;
    // set_done is reported only on success.
    interrupt.set_total(bytes.size());
    auto decoded = Decoder(bytes, sink, interrupt).run();
    if (decoded) interrupt.set_done(bytes.size());
    return decoded;
}

std::expected<GdsLibrary, CodecError> decode_stream(std::span<const uint8_t> bytes) {
    GdsLibrary lib;
    LibraryBuilder builder(lib);
    // On error, the partly built library is dropped, and only the error is returned.
    if (auto ok = decode_stream(bytes, builder); !ok) return Unexpected(ok.error());
    return lib;
}

std::vector<std::string_view> structure_names(std::span<const uint8_t> bytes) {
    // The headers alone, in a tight loop: this pass sees every record of the
    // file before the decoder does. It frames records as RecordCursor does
    // and stops where it would fail (a length below 4, odd, or past the end).
    std::vector<std::string_view> names;
    const uint8_t* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    // Unknown records leave after_bgnstr unchanged, just as the decoder's next() skips them, so
    // BGNSTR, then an unknown record, then STRNAME still yields the name.
    bool after_bgnstr = false;
    while (size - pos >= kRecordHeaderSize) {
        const std::size_t length = (std::size_t{data[pos]} << 8) | data[pos + 1];
        // Where the decoder would report an error, this scan stops without one and returns the
        // names found so far.
        if (length < kRecordHeaderSize || length % 2 != 0 || length > size - pos) break;
        const uint8_t type = data[pos + 2];
        if (is_known_record(type)) {
            // ENDLIB ends the scan, so any names after it are not returned.
            if (type == static_cast<uint8_t>(RecordType::EndLib)) break;
            if (after_bgnstr && type == static_cast<uint8_t>(RecordType::StrName)) {
                RecordView r;
                r.data = bytes.subspan(pos + kRecordHeaderSize, length - kRecordHeaderSize);
                // The name views bytes and is cut at the first NUL; its data type is not checked
                // here.
                names.push_back(r.ascii());
            }
            after_bgnstr = type == static_cast<uint8_t>(RecordType::BgnStr);
        }
        pos += length;
    }
    return names;
}

std::expected<FileBytes, CodecError> read_file_bytes(const std::string& path, Interrupt interrupt) {
    // kMaxGdsFileBytes is the size limit handed to the reader.
    auto bytes = read_input_file(path, kMaxGdsFileBytes, interrupt);
    if (bytes) return std::move(*bytes);
    const InputFileError& e = bytes.error();
    switch (e.stage) {
        case InputFileError::Stage::Open: return Unexpected(CodecError(fmt::format("cannot open {}: {}", path, e.reason)));
        case InputFileError::Stage::Read: return Unexpected(CodecError(fmt::format("cannot read {}: {}", path, e.reason)));
        // Any other stage keeps the reader's own reason as the whole message.
        default: return Unexpected(CodecError(e.reason));
    }
}

std::expected<GdsLibrary, CodecError> decode_file(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return Unexpected(bytes.error());
    // bytes stays alive through decoding and is released when this returns.
    return decode_stream(*bytes);
}

}  // namespace qel::io::gds
