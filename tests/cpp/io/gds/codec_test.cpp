// The stream codec on its own: reals, record framing, decoding of every
// element kind, encoding back, and malformed input.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "stream_builder.hpp"
#include "io/gds/gds_real.hpp"
#include "io/gds/record_type.hpp"
#include "io/gds/record_view.hpp"
#include "io/gds/stream_decoder.hpp"
#include "io/gds/stream_encoder.hpp"

using namespace qel::io::gds;
using namespace gds_test;

namespace {

// Parses the first 16 characters of a hex string as 8 bytes, two characters per byte in base 16; a
// shorter string would read past its end.
std::array<uint8_t, 8> hex8(const char* hex) {
    std::array<uint8_t, 8> out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return out;
}

TEST(GdsReal, KnownPatternsBothWays) {
    struct Case { double value; const char* bytes; };
    const Case cases[] = {
        {1e-9, "3944B82FA09B5A54"}, {1e-3, "3E4189374BC6A7F0"}, {1.0, "4110000000000000"},
        {-1.0, "C110000000000000"}, {0.5, "4080000000000000"},  {90.0, "425A000000000000"},
        {0.0, "0000000000000000"},  {1e-6, "3C10C6F7A0B5ED8D"}, {16.0, "4210000000000000"},
    };
    // The decode check compares bit patterns through bit_cast, which is stricter than operator==
    // on doubles.
    for (const Case& c : cases) {
        auto enc = encode_real8(c.value);
        ASSERT_TRUE(enc.has_value()) << c.value;
        EXPECT_EQ(*enc, hex8(c.bytes)) << c.value;
        EXPECT_EQ(std::bit_cast<uint64_t>(decode_real8(hex8(c.bytes))), std::bit_cast<uint64_t>(c.value)) << c.bytes;
    }
}

TEST(GdsReal, TruncatedDecimalFormDecodesToTheSameDouble) {
    // Some writers store 0.001 one unit lower in the last fraction digit.
    EXPECT_EQ(decode_real8(hex8("3E4189374BC6A7EF")), 0.001);
}

// The mantissa in [0.5, 1) and the exponent in -250..248 keep every magnitude between 2^-251 and
// just under 2^248. That is inside the range the encoder accepts (up to the largest real, near
// 2^252), so each value must encode.
TEST(GdsReal, RandomDoublesRoundTripBitExact) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-250, 248);
    for (int i = 0; i < 20000; ++i) {
        double v = std::ldexp(mant(rng), ex(rng));
        // Odd rounds negate the value, so both signs go through the sign bit.
        if (i % 2) v = -v;
        auto enc = encode_real8(v);
        ASSERT_TRUE(enc.has_value()) << v;
        // The round trip is bit-exact: the 56-bit fraction of the real holds any 53-bit double
        // mantissa in this exponent range without rounding.
        ASSERT_EQ(std::bit_cast<uint64_t>(decode_real8(*enc)), std::bit_cast<uint64_t>(v)) << v;
        // Normalised: the top hex digit of the fraction is never zero.
        ASSERT_NE((*enc)[1] & 0xF0, 0) << v;
    }
    // Negative zero must keep its sign through the real8 form, checked with signbit because -0.0
    // == 0.0 compares true.
    auto neg_zero = encode_real8(-0.0);
    ASSERT_TRUE(neg_zero.has_value());
    EXPECT_TRUE(std::signbit(decode_real8(*neg_zero)));
}

TEST(GdsReal, LargestRealDecodesToADoubleThatWritesBack) {
    // 16^63 (1 - 2^-56) rounds to the double 2^252, one step above the
    // largest real: it must still encode, as that largest real.
    const double largest = decode_real8(hex8("FFFFFFFFFFFFFFFF"));
    // The all-ones pattern has its sign bit set, which is why the expected value is negative.
    EXPECT_EQ(largest, -std::ldexp(1.0, 252));
    auto enc = encode_real8(largest);
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(decode_real8(*enc), largest);
    // The first double above 2^252 has no real8 form, so encoding it reports failure rather than
    // clamping.
    EXPECT_FALSE(encode_real8(std::nextafter(std::ldexp(1.0, 252), INFINITY)).has_value());
}

// NaN, both infinities and 1e80 are above the range. 7e75 is still below 2^252 (about 7.24e75), so
// it must encode.
TEST(GdsReal, OutOfRangeValues) {
    EXPECT_FALSE(encode_real8(NAN).has_value());
    EXPECT_FALSE(encode_real8(INFINITY).has_value());
    EXPECT_FALSE(encode_real8(-INFINITY).has_value());
    EXPECT_FALSE(encode_real8(1e80).has_value());
    EXPECT_TRUE(encode_real8(7e75).has_value());
    // Below the smallest normalised value: unnormalised, close to the input.
    const double tiny = std::ldexp(1.0, -262);
    auto enc = encode_real8(tiny);
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ((*enc)[0], 0);
    EXPECT_EQ(decode_real8(*enc), tiny);
    // 1e-300 is below even the smallest unnormalised real. Encoding still succeeds and yields
    // zero, so underflow is not an error, unlike overflow.
    auto gone = encode_real8(1e-300);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(decode_real8(*gone), 0.0);
}

// Known record types map to their standard names; any other number is shown as "record 0x.."
// instead of failing.
TEST(GdsRecords, EveryStandardRecordHasItsName) {
    EXPECT_EQ(record_name(0x00), "HEADER");
    EXPECT_EQ(record_name(0x10), "XY");
    EXPECT_EQ(record_name(0x2D), "BOX");
    EXPECT_EQ(record_name(0x3B), "LIBSECUR");
    EXPECT_EQ(record_name(0x5C), "record 0x5C");
    // record_info must have an entry for every type up to kLastStandardRecord, and none for the
    // type just past LIBSECUR.
    for (uint8_t t = 0; t <= kLastStandardRecord; ++t) EXPECT_NE(record_info(t), nullptr);
    EXPECT_EQ(record_info(0x3C), nullptr);
}

// Each case is a bad record header. A length of 0 or 2 is shorter than the 4-byte header itself,
// and an odd length is rejected. A length of 8 with only 5 bytes present is a truncation, and
// fewer than 4 bytes left cannot hold a header at all.
TEST(GdsRecords, CursorRejectsBadLengths) {
    struct Case { Bytes bytes; const char* error; };
    const Case cases[] = {
        {{0x00, 0x00, 0x04, 0x00}, "invalid record length 0 at byte offset 0 (ENDLIB)"},
        {{0x00, 0x02, 0x04, 0x00}, "invalid record length 2"},
        {{0x00, 0x05, 0x04, 0x00, 0x00}, "odd record length 5"},
        {{0x00, 0x08, 0x0D, 0x02, 0x00}, "truncated LAYER record at byte offset 0: its length is 8 but only 5 byte(s) are left"},
        {{0x00, 0x06}, "truncated record header at byte offset 0"},
    };
    // Only the first next() call is made per case; each error must be raised before any record is
    // returned.
    for (const Case& c : cases) {
        RecordCursor cur(c.bytes);
        auto r = cur.next();
        ASSERT_FALSE(r.has_value());
        // Messages are matched as substrings, so extra context after the listed text does not
        // break the test.
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
    }
    Bytes ok = i16(RecordType::Layer, {7});
    RecordCursor cur(ok);
    auto r = cur.next();
    // next() gives an expected holding an optional record. Here both layers must be filled: no
    // error, and a record present.
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ((*r)->type, 0x0D);
    EXPECT_EQ((*r)->i16(0), 7);
    // After the last record, next() succeeds with an empty optional. The end of input is a normal
    // result, unlike the truncation errors above.
    auto end = cur.next();
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->has_value());
}

// One structure holding every element kind with its optional records.
Bytes every_element_stream() {
    // The TOP structure gets one element of each of the seven kinds, each with its optional
    // records. Examples are PATH's extensions, SREF's STRANS, MAG, ANGLE and a property, TEXT's
    // PRESENTATION, and BOX's ELFLAGS and PLEX.
    const Bytes elements = cat({
        boundary(1, 0, {0, 0, 10, 0, 10, 20, 0, 20, 0, 0}),
        cat({none(RecordType::Path), i16(RecordType::Layer, {2}), i16(RecordType::Datatype, {3}),
             i16(RecordType::PathType, {4}), i32(RecordType::Width, {-10}), i32(RecordType::BgnExtn, {1}),
             i32(RecordType::EndExtn, {2}), i32(RecordType::Xy, {0, 0, 100, 0}), none(RecordType::EndEl)}),
        cat({none(RecordType::Sref), str(RecordType::Sname, "CHILD"), i16(RecordType::Strans, {0x8000}, 1),
             real(RecordType::Mag, {2.0}), real(RecordType::Angle, {90.0}), i32(RecordType::Xy, {5, 7}),
             i16(RecordType::PropAttr, {1}), str(RecordType::PropValue, "abc"), none(RecordType::EndEl)}),
        cat({none(RecordType::Aref), str(RecordType::Sname, "CHILD"), i16(RecordType::ColRow, {3, 2}),
             i32(RecordType::Xy, {0, 0, 30, 0, 0, 20}), none(RecordType::EndEl)}),
        cat({none(RecordType::Text), i16(RecordType::Layer, {5}), i16(RecordType::TextType, {6}),
             i16(RecordType::Presentation, {0x0005}, 1), i32(RecordType::Width, {3}), i32(RecordType::Xy, {1, 2}),
             str(RecordType::String, "hello"), none(RecordType::EndEl)}),
        cat({none(RecordType::Node), i16(RecordType::Layer, {7}), i16(RecordType::NodeType, {8}),
             i32(RecordType::Xy, {4, 4}), none(RecordType::EndEl)}),
        cat({none(RecordType::Box), i16(RecordType::ElFlags, {1}, 1), i32(RecordType::Plex, {9}),
             i16(RecordType::Layer, {9}), i16(RecordType::BoxType, {1}),
             i32(RecordType::Xy, {0, 0, 5, 0, 5, 5, 0, 5, 0, 0}), none(RecordType::EndEl)}),
    });
    // CHILD is empty and comes first; the SREF and AREF in TOP both name it.
    return stream(cat({structure("CHILD", {}), structure("TOP", elements)}));
}

// The header values checked below are the ones the stream() builder writes around the structures.
TEST(GdsDecode, EveryElementKind) {
    const Bytes bytes = every_element_stream();
    auto lib = decode_stream(bytes);
    ASSERT_TRUE(lib.has_value()) << lib.error().message();
    EXPECT_EQ(lib->version, 600);
    EXPECT_EQ(lib->name, "LIB");
    EXPECT_EQ(lib->user_units_per_dbu, 0.001);
    EXPECT_EQ(lib->meters_per_dbu, 1e-9);
    EXPECT_EQ(lib->times.modified[0], 2024);
    ASSERT_EQ(lib->structures.size(), 2u);
    EXPECT_EQ(lib->structures[0].name, "CHILD");
    EXPECT_TRUE(lib->structures[0].elements.empty());
    const GdsStructure& s = lib->structures[1];
    ASSERT_EQ(s.elements.size(), 7u);
    using K = GdsElementKind;

    const GdsElement& b = s.elements[0];
    EXPECT_EQ(b.kind, K::Boundary);
    EXPECT_EQ(b.layer, 1);
    // Five points for a four-cornered boundary, because the outline repeats its first point at the
    // end.
    EXPECT_EQ(s.points_of(b).size(), 5u);
    EXPECT_EQ(s.points_of(b)[2], (qel::geo::Vertex{10, 20}));

    const GdsElement& p = s.elements[1];
    EXPECT_EQ(p.kind, K::Path);
    EXPECT_EQ(p.type, 3);
    EXPECT_EQ(p.path_type, 4);
    // A negative width is kept as the signed value read from the record.
    EXPECT_EQ(p.width, -10);
    EXPECT_EQ(p.begin_extension, 1);
    EXPECT_EQ(p.end_extension, 2);

    const GdsElement& r = s.elements[2];
    EXPECT_EQ(r.kind, K::Sref);
    EXPECT_EQ(s.string_of(r), "CHILD");
    // STRANS bits are stored as read, with no interpretation.
    EXPECT_EQ(r.strans, 0x8000);
    EXPECT_EQ(r.mag, 2.0);
    EXPECT_EQ(r.angle, 90.0);
    ASSERT_EQ(s.properties_of(r).size(), 1u);
    // Properties are kept per element and compared as attribute-value pairs.
    EXPECT_EQ(s.properties_of(r)[0], (GdsProperty{1, "abc"}));

    const GdsElement& a = s.elements[3];
    EXPECT_EQ(a.kind, K::Aref);
    EXPECT_EQ(a.columns, 3);
    EXPECT_EQ(a.rows, 2);
    EXPECT_EQ(a.string, r.string);  // the name is interned once
    EXPECT_EQ(s.points_of(a).size(), 3u);

    const GdsElement& t = s.elements[4];
    EXPECT_EQ(t.kind, K::Text);
    EXPECT_EQ(s.string_of(t), "hello");  // padding NUL stripped
    EXPECT_EQ(t.type, 6);
    EXPECT_EQ(t.presentation, 5);

    EXPECT_EQ(s.elements[5].kind, K::Node);
    EXPECT_EQ(s.elements[5].type, 8);

    const GdsElement& x = s.elements[6];
    EXPECT_EQ(x.kind, K::Box);
    EXPECT_EQ(x.type, 1);
    EXPECT_EQ(x.elflags, 1);
    EXPECT_EQ(x.plex, 9);
}

TEST(GdsEncode, ReproducesACanonicalStreamByteForByte) {
    // The hand-built stream uses the record order the encoder writes, so
    // decoding and encoding again must give the same bytes.
    const Bytes bytes = every_element_stream();
    // The stream decodes first; the byte comparison below then tests the encoder alone against the
    // hand-built stream.
    auto lib = decode_stream(bytes);
    ASSERT_TRUE(lib.has_value());
    auto again = encode_stream(*lib);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, bytes);
}

// Three things must be passed over: the unknown type 0x5C between library records, a known but
// unused FONTS record, and the unknown 0x44 inside an element. The 300 zero bytes after ENDLIB
// must be ignored as trailing padding.
TEST(GdsDecode, SkipsUnknownRecordsAndTrailingPadding) {
    Bytes unknown = raw(0x5C, 2, {0, 1});
    Bytes known_ignored = str(RecordType::Fonts, "f");
    Bytes in_element = cat({none(RecordType::Boundary), raw(0x44, 0, {}), i16(RecordType::Layer, {1}),
                            i16(RecordType::Datatype, {0}), i32(RecordType::Xy, {0, 0, 1, 0, 1, 1}),
                            none(RecordType::EndEl)});
    Bytes bytes = cat({stream(cat({unknown, known_ignored, structure("A", cat({unknown, in_element}))})),
                       Bytes(300, 0)});
    auto lib = decode_stream(bytes);
    ASSERT_TRUE(lib.has_value()) << lib.error().message();
    ASSERT_EQ(lib->structures.size(), 1u);
    // Only the boundary counts as an element; skipping 0x44 must not end or split it.
    EXPECT_EQ(lib->structures[0].elements.size(), 1u);
}

// The common BOUNDARY (LAYER, DATATYPE, XY, ENDEL) is framed in one go; an
// unknown record right after BOUNDARY (skipped by every reader) sends the
// same element through the record-by-record loop instead. Every variant
// must decode the same both ways, or fail both ways.
TEST(GdsDecode, PlainBoundariesDecodeAsTheRecordLoopDoes) {
    const Bytes layer = i16(RecordType::Layer, {7}), type = i16(RecordType::Datatype, {3});
    const Bytes box = i32(RecordType::Xy, {0, 0, 10, 0, 10, 5, 0, 5, 0, 0});
    const Bytes end = none(RecordType::EndEl);
    struct Case {
        const char* name;
        Bytes body;  // the records after BOUNDARY
        bool ok;
    };
    // Cases marked true show what the reader tolerates: extra values in LAYER, properties after
    // XY, a second adjacent XY record, and data on ENDEL. Cases marked false cover an odd
    // coordinate count, a wrong data type and a missing DATATYPE.
    const Case cases[] = {
        {"plain", cat({layer, type, box, end}), true},
        {"negative and large coordinates", cat({layer, type, i32(RecordType::Xy, {-1, INT32_MIN, INT32_MAX, 7}), end}), true},
        {"no points", cat({layer, type, i32(RecordType::Xy, {}), end}), true},
        {"layer and datatype above 32767", cat({i16(RecordType::Layer, {-2}), i16(RecordType::Datatype, {-1}), box, end}), true},
        {"two layer values", cat({i16(RecordType::Layer, {7, 9}), type, box, end}), true},
        {"property after the points", cat({layer, type, box, i16(RecordType::PropAttr, {1}), str(RecordType::PropValue, "v"), end}), true},
        {"two XY records", cat({layer, type, box, i32(RecordType::Xy, {3, 3}), end}), true},
        {"odd coordinate count", cat({layer, type, i32(RecordType::Xy, {0, 0, 1}), end}), false},
        {"layer of 32-bit data", cat({i32(RecordType::Layer, {7}), type, box, end}), false},
        {"points of 16-bit data", cat({layer, type, i16(RecordType::Xy, {0, 0, 1, 1}), end}), false},
        {"datatype missing", cat({layer, box, end}), false},
        {"ENDEL with data", cat({layer, type, box, raw(static_cast<uint8_t>(RecordType::EndEl), 0, {0, 0})}), true},
    };
    // Wraps one element's records in structure A and a full stream, so each case differs only in
    // the element body.
    auto decode = [](const Bytes& element) { return decode_stream(stream(structure("A", element))); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto direct = decode(cat({none(RecordType::Boundary), c.body}));
        // The empty 0x44 record right after BOUNDARY makes the same body go through the
        // record-by-record loop.
        auto looped = decode(cat({none(RecordType::Boundary), raw(0x44, 0, {}), c.body}));
        // Both paths must match the expected outcome. Only the direct path's error is printed,
        // since the loop path is checked only for agreement.
        ASSERT_EQ(direct.has_value(), c.ok) << (direct ? "" : direct.error().message());
        ASSERT_EQ(looped.has_value(), c.ok);
        if (!c.ok) continue;
        // at(0) throws instead of reading out of range if a decode succeeded without a structure.
        const GdsStructure& a = direct->structures.at(0);
        const GdsStructure& b = looped->structures.at(0);
        ASSERT_EQ(a.elements.size(), 1u);
        ASSERT_EQ(b.elements.size(), 1u);
        EXPECT_EQ(a.elements[0].layer, b.elements[0].layer);
        EXPECT_EQ(a.elements[0].type, b.elements[0].type);
        EXPECT_EQ(a.elements[0].property_count, b.elements[0].property_count);
        // Compares the structure's whole point pool, so extra or lost points from a second XY
        // record would show.
        EXPECT_EQ(a.points, b.points);
    }
    // The values themselves, not only agreement.
    auto plain = decode(cat({none(RecordType::Boundary), layer, type, i32(RecordType::Xy, {-1, INT32_MIN, INT32_MAX, 7}), end}));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->structures[0].elements[0].layer, 7);
    EXPECT_EQ(plain->structures[0].elements[0].type, 3);
    // INT32_MIN and INT32_MAX must come back exactly as signed 32-bit coordinates.
    EXPECT_EQ(plain->structures[0].points, (std::vector<qel::geo::Vertex>{{-1, INT32_MIN}, {INT32_MAX, 7}}));
}

// Two adjacent XY records of 2 points each must join into one 4-point list. An XY that comes after
// another record instead is rejected in MalformedStreams ("split xy").
TEST(GdsDecode, ConsecutiveXyRecordsAddUp) {
    Bytes el = cat({none(RecordType::Boundary), i16(RecordType::Layer, {1}), i16(RecordType::Datatype, {0}),
                    i32(RecordType::Xy, {0, 0, 5, 0}), i32(RecordType::Xy, {5, 5, 0, 0}), none(RecordType::EndEl)});
    auto lib = decode_stream(stream(structure("A", el)));
    ASSERT_TRUE(lib.has_value()) << lib.error().message();
    EXPECT_EQ(lib->structures[0].points_of(lib->structures[0].elements[0]).size(), 4u);
}

// 20000 points are 160000 bytes of coordinates, far beyond one record. A record's 16-bit length
// tops out at 65534 bytes when even, so one XY holds at most 8191 points, and the encoder must
// write several records.
TEST(GdsEncode, LongOutlinesSplitIntoSeveralXyRecords) {
    GdsLibrary lib;
    lib.name = "L";
    GdsStructure& s = lib.structures.emplace_back();
    s.name = "BIG";
    GdsElement e;
    std::vector<qel::geo::Vertex> pts;
    for (int i = 0; i < 20000; ++i) pts.push_back({i, i % 7});
    // set_points puts the points in the structure's pool and records their range in e. It must run
    // before push_back so that the stored copy carries that range.
    s.set_points(e, pts);
    s.elements.push_back(e);
    auto bytes = encode_stream(lib);
    ASSERT_TRUE(bytes.has_value());
    auto back = decode_stream(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->structures[0].points, pts);
}

// Sets non-default units and version, and includes edge values such as extreme coordinates, an
// empty string and an empty property value. The decoded library must compare equal to the built
// one as a whole.
TEST(GdsEncode, RoundTripOfABuiltLibrary) {
    GdsLibrary lib;
    lib.name = "ROUND";
    lib.version = 5;
    lib.user_units_per_dbu = 0.0005;
    lib.meters_per_dbu = 5e-10;
    GdsStructure& s = lib.structures.emplace_back();
    s.name = "ODD";  // odd-length names are padded
    GdsElement e;
    e.kind = GdsElementKind::Text;
    e.layer = 65535;  // unsigned 16-bit survives
    e.strans = kStransReflection | kStransAbsoluteAngle;
    e.angle = 270.0;
    // The most negative and most positive int32 as one point.
    s.set_points(e, std::vector<qel::geo::Vertex>{{-2147483647 - 1, 2147483647}});
    s.set_string(e, "");
    // A negative attribute number and an empty value, both of which must survive as they are.
    s.add_property(e, -3, "x");
    s.add_property(e, 4, "");
    s.elements.push_back(e);
    GdsElement empty;  // an empty outline writes an empty XY record
    s.elements.push_back(empty);
    auto bytes = encode_stream(lib);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    auto back = decode_stream(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, lib);
}

// Each library holds one thing the encoder cannot write, and the error must name it.
TEST(GdsEncode, ReportsWhatCannotBeWritten) {
    struct Case { const char* label; GdsLibrary lib; const char* error; };
    std::vector<Case> cases;
    {
        GdsLibrary l;
        l.user_units_per_dbu = INFINITY;
        cases.push_back({"infinite units", l, "UNITS value inf cannot be written as a GDSII real"});
    }
    {
        GdsLibrary l;
        // 70000 name bytes exceed what a single record can carry.
        l.structures.emplace_back().name = std::string(70000, 'a');
        cases.push_back({"long name", l, "STRNAME data of 70000 bytes does not fit one record"});
    }
    {
        GdsLibrary l;
        // The length argument keeps the embedded NUL; the plain literal would end the string after
        // "A".
        l.structures.emplace_back().name = std::string("A\0B", 3);
        cases.push_back({"NUL in a name", l, "STRNAME text holds a NUL byte, which a GDSII string cannot carry"});
    }
    {
        GdsLibrary l;
        GdsStructure& s = l.structures.emplace_back();
        s.name = "S";
        GdsElement e;
        e.kind = GdsElementKind::Sref;
        s.elements.push_back(e);
        // An SREF with no name set triggers the missing SNAME report.
        cases.push_back({"sref without name", l, "a SREF element of structure S has no SNAME"});
    }
    {
        GdsLibrary l;
        GdsStructure& s = l.structures.emplace_back();
        s.name = "S";
        GdsElement e;
        // point_count 3 with nothing in the pool makes the element's range run past the pool's
        // end.
        e.point_count = 3;
        s.elements.push_back(e);
        cases.push_back({"points out of pool", l, "refers to points outside its pool"});
    }
    for (const Case& c : cases) {
        auto r = encode_stream(c.lib);
        ASSERT_FALSE(r.has_value()) << c.label;
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << c.label << ": " << r.error().message();
    }
}

// Each input breaks one rule of stream structure. The expected text is a substring of the reported
// message.
TEST(GdsDecode, MalformedStreams) {
    const Bytes good_el = boundary(1, 0, {0, 0, 1, 0, 1, 1, 0, 0});
    struct Case { const char* label; Bytes bytes; const char* error; };
    // In the last two cases the HEADER record takes 6 bytes (4 of header and one 16-bit value), so
    // the bad record starts at byte offset 6. There, 0xFFFE is a length of 65534 with only 6 bytes
    // left.
    const Case cases[] = {
        {"empty", {}, "unexpected end of stream at byte offset 0: no ENDLIB"},
        {"no header", cat({bgn(RecordType::BgnLib), none(RecordType::EndLib)}), "starts with BGNLIB instead of HEADER"},
        {"no endlib", cat({i16(RecordType::Header, {3}), bgn(RecordType::BgnLib), str(RecordType::LibName, "L"),
                           real(RecordType::Units, {0.001, 1e-9})}),
         "no ENDLIB"},
        {"no units", cat({i16(RecordType::Header, {3}), bgn(RecordType::BgnLib), str(RecordType::LibName, "L"),
                          none(RecordType::EndLib)}),
         "missing UNITS"},
        {"short units", cat({i16(RecordType::Header, {3}), bgn(RecordType::BgnLib), str(RecordType::LibName, "L"),
                             real(RecordType::Units, {0.001}), none(RecordType::EndLib)}),
         "UNITS record is too short"},
        {"nested structure", stream(cat({bgn(RecordType::BgnStr), str(RecordType::StrName, "A"),
                                          bgn(RecordType::BgnStr)})),
         "unexpected BGNSTR in structure A"},
        {"no strname", stream(cat({bgn(RecordType::BgnStr), none(RecordType::EndStr)})),
         "BGNSTR is followed by ENDSTR instead of STRNAME"},
        {"element outside structure", stream(cat({structure("A", {}), good_el})),
         "unexpected BOUNDARY between structures"},
        {"layer as int32", stream(structure("A", cat({none(RecordType::Boundary), i32(RecordType::Layer, {1})}))),
         "LAYER record has data type 3 instead of 2"},
        {"odd coordinates", stream(structure("A", cat({none(RecordType::Boundary), i16(RecordType::Layer, {1}),
                                                        i16(RecordType::Datatype, {0}), i32(RecordType::Xy, {1, 2, 3}),
                                                        none(RecordType::EndEl)}))),
         "XY record holds an odd number of coordinates"},
        {"boundary without xy", stream(structure("A", cat({none(RecordType::Boundary), i16(RecordType::Layer, {1}),
                                                            i16(RecordType::Datatype, {0}), none(RecordType::EndEl)}))),
         "BOUNDARY element without XY"},
        {"boundary without layer", stream(structure("A", cat({none(RecordType::Boundary), i16(RecordType::Datatype, {0}),
                                                               i32(RecordType::Xy, {0, 0}), none(RecordType::EndEl)}))),
         "BOUNDARY element without LAYER"},
        {"sref two points", stream(structure("A", cat({none(RecordType::Sref), str(RecordType::Sname, "B"),
                                                        i32(RecordType::Xy, {0, 0, 1, 1}), none(RecordType::EndEl)}))),
         "SREF element with 2 point(s) instead of 1"},
        {"sref without sname", stream(structure("A", cat({none(RecordType::Sref), i32(RecordType::Xy, {0, 0}),
                                                           none(RecordType::EndEl)}))),
         "SREF element without SNAME"},
        {"aref without colrow", stream(structure("A", cat({none(RecordType::Aref), str(RecordType::Sname, "B"),
                                                            i32(RecordType::Xy, {0, 0, 1, 0, 0, 1}),
                                                            none(RecordType::EndEl)}))),
         "AREF element without COLROW"},
        {"box four points", stream(structure("A", cat({none(RecordType::Box), i16(RecordType::Layer, {1}),
                                                        i16(RecordType::BoxType, {0}),
                                                        i32(RecordType::Xy, {0, 0, 1, 0, 1, 1, 0, 1}),
                                                        none(RecordType::EndEl)}))),
         "BOX element with 4 point(s) instead of 5"},
        {"text without string", stream(structure("A", cat({none(RecordType::Text), i16(RecordType::Layer, {1}),
                                                            i16(RecordType::TextType, {0}), i32(RecordType::Xy, {0, 0}),
                                                            none(RecordType::EndEl)}))),
         "TEXT element without STRING"},
        {"element in element", stream(structure("A", cat({none(RecordType::Boundary), none(RecordType::Path)}))),
         "unexpected PATH inside BOUNDARY element"},
        {"propattr alone", stream(structure("A", cat({none(RecordType::Boundary), i16(RecordType::PropAttr, {1}),
                                                       none(RecordType::EndEl)}))),
         "PROPATTR is followed by ENDEL instead of PROPVALUE"},
        {"split xy", stream(structure("A", cat({none(RecordType::Boundary), i16(RecordType::Layer, {1}),
                                                 i32(RecordType::Xy, {0, 0}), i16(RecordType::Datatype, {0}),
                                                 i32(RecordType::Xy, {0, 0}), none(RecordType::EndEl)}))),
         "second XY list in BOUNDARY element"},
        {"zero length record", cat({i16(RecordType::Header, {3}), Bytes{0, 0, 1, 2}}), "invalid record length 0 at byte offset 6"},
        {"absurd length", cat({i16(RecordType::Header, {3}), Bytes{0xFF, 0xFE, 0x10, 0x03, 0, 0}}),
         "truncated XY record at byte offset 6: its length is 65534 but only 6 byte(s) are left"},
    };
    for (const Case& c : cases) {
        auto r = decode_stream(c.bytes);
        ASSERT_FALSE(r.has_value()) << c.label;
        EXPECT_NE(r.error().message().find(c.error), std::string::npos) << c.label << ": " << r.error().message();
    }
}

// Every proper prefix, from empty up to one byte short, must fail. ENDLIB is the last record, so
// any cut loses at least that.
TEST(GdsDecode, EveryTruncationIsAnError) {
    const Bytes bytes = every_element_stream();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto r = decode_stream(std::span<const uint8_t>(bytes.data(), n));
        ASSERT_FALSE(r.has_value()) << "prefix of " << n << " bytes";
    }
}

// With a fixed seed the same 3000 corrupted copies are tried on every run, each with 1 to 4 bytes
// overwritten.
TEST(GdsDecode, CorruptedBytesNeverCrash) {
    // Flipped bytes must give either a library or an error; running this
    // under the sanitizers checks that nothing is read out of bounds.
    const Bytes bytes = every_element_stream();
    std::mt19937 rng(11);
    std::size_t failures = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        auto r = decode_stream(b);
        // A failed decode must carry a message.
        if (!r) {
            ++failures;
            EXPECT_FALSE(r.error().message().empty());
        }
    }
    // At least one corruption must reach an error path, so the loop cannot pass only because all
    // flips landed in harmless bytes.
    EXPECT_GT(failures, 0u);
}

// Long encodes and decodes ask their Interrupt every 4096 elements or
// records and stop at the first yes.
TEST(GdsCodec, EncodeAndDecodeAnswerTheInterrupt) {
    GdsLibrary lib;
    lib.name = "L";
    lib.user_units_per_dbu = 0.001;
    lib.meters_per_dbu = 1e-9;
    GdsStructure& s = lib.structures.emplace_back();
    s.name = "TOP";
    const qel::geo::Vertex square[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // 20000 elements give the encoder checks at 4096, 8192 and 12288 elements, so a third check
    // comes well before the end. Decoding about five records per element likewise reaches three
    // checks.
    for (int i = 0; i < 20000; ++i) {
        GdsElement e;
        s.set_points(e, square);
        s.elements.push_back(e);
    }
    // The callback gets its counter through the void pointer and says yes only on the third call.
    auto third_time = [](void* n) { return ++*static_cast<int*>(n) == 3; };
    int asked = 0;
    auto stopped = encode_stream(lib, qel::io::Interrupt(third_time, &asked));
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().message(), "interrupted");
    // asked equal to 3 shows that work stopped at the first yes, with no further checks.
    EXPECT_EQ(asked, 3);

    auto bytes = encode_stream(lib);
    ASSERT_TRUE(bytes.has_value());
    // The sink discards every callback, so decoding does only the parse and the interrupt checks.
    struct Ignore : DecodeSink {
        void header(const GdsLibrary&) override {}
        void begin_structure(std::string_view, const GdsTimes&) override {}
        void element(const GdsElement&, std::span<const qel::geo::Vertex>, std::span<const GdsProperty>,
                     std::string_view) override {}
        void end_structure() override {}
    } sink;
    asked = 0;
    auto decoded = decode_stream(*bytes, sink, qel::io::Interrupt(third_time, &asked));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(), "interrupted");
    EXPECT_EQ(asked, 3);
    // The same decode without an interrupt succeeds, so the earlier failure came from the
    // interrupt alone.
    EXPECT_TRUE(decode_stream(*bytes, sink).has_value());
}

// Inputs the fuzz targets found (tests/cpp/io/gds/fixtures/fuzz_*.gds): each
// decodes, and what decodes encodes and decodes to the same value.
TEST(GdsFiles, FuzzFindingsRoundTrip) {
    namespace fs = std::filesystem;
    // __FILE__ is relative when compiled from build/; tests run from the repository root.
    const fs::path here(__FILE__);
    const fs::path dir = here.is_absolute() ? here.parent_path() / "fixtures" : fs::path("tests/cpp/io/gds/fixtures");
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Only files named fuzz_* are fixtures for this test.
        if (!name.starts_with("fuzz_")) continue;
        ++seen;
        auto lib = decode_file(entry.path().string());
        ASSERT_TRUE(lib.has_value()) << name << ": " << lib.error().message();
        auto bytes = encode_stream(*lib);
        ASSERT_TRUE(bytes.has_value()) << name << ": " << bytes.error().message();
        auto again = decode_stream(*bytes);
        ASSERT_TRUE(again.has_value()) << name;
        EXPECT_EQ(*again, *lib) << name;
    }
    // Requiring at least two files makes a wrong or empty directory fail instead of passing with
    // no checks.
    EXPECT_GE(seen, 2u);
}

TEST(GdsFiles, MissingFileAndRoundTripThroughDisk) {
    // Open errors carry the path and the system's error text.
    auto missing = decode_file("/nonexistent/dir/x.gds");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "cannot open /nonexistent/dir/x.gds: No such file or directory");
    // A directory can be opened but not read, so the failure is reported as a read error.
    auto dir = decode_file("/tmp");
    ASSERT_FALSE(dir.has_value());
    EXPECT_EQ(dir.error().message(), "cannot read /tmp: Is a directory");
    // The explicit length 15 keeps the NUL inside the path. Both reading and writing must report
    // it with their own message, not an open or create error.
    const std::string with_nul("/tmp/x.gds\0.txt", 15);
    auto nul_read = decode_file(with_nul);
    ASSERT_FALSE(nul_read.has_value());
    EXPECT_EQ(nul_read.error().message(), "path contains a NUL byte");
    auto nul_write = encode_file(GdsLibrary{}, with_nul);
    ASSERT_FALSE(nul_write.has_value());
    EXPECT_EQ(nul_write.error().message(), "path contains a NUL byte");

    auto lib = decode_stream(every_element_stream());
    ASSERT_TRUE(lib.has_value());
    // TempDir gives a writable place, so the round trip through disk does not depend on the
    // working directory.
    const std::string path = ::testing::TempDir() + "codec_roundtrip.gds";
    ASSERT_TRUE(encode_file(*lib, path).has_value());
    auto back = decode_file(path);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, *lib);
    // Writing into a missing directory reports a create error naming the path.
    auto bad = encode_file(*lib, "/nonexistent/dir/y.gds");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "cannot create /nonexistent/dir/y.gds: No such file or directory");
}

}  // namespace
