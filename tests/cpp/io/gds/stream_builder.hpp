/*
 * Assembles GDSII records as big-endian byte vectors so tests can hand a reader an exact stream.
 * put16 and put32 write the integers. raw adds the record header, and each typed helper builds a
 * payload of one data type and passes it to raw. cat joins records in order, and stream,
 * structure, boundary and sref nest those joins into a library, a structure and its elements.
 */
#pragma once
// Hand-built GDSII byte streams for the tests: one helper per record data
// type, and a library frame around a list of structure records.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "io/gds/gds_real.hpp"
#include "io/gds/record_type.hpp"

namespace gds_test {

using Bytes = std::vector<uint8_t>;
using qel::io::gds::RecordType;

// The high byte comes first, as GDSII stores integers big-endian: 0x1234 is written as 0x12 then
// 0x34.
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v >> 16));
    put16(b, static_cast<uint16_t>(v));
}
// The length counts the four header bytes plus the payload, so an 8-byte payload gives a length of
// 12.
inline Bytes raw(uint8_t type, uint8_t data_type, const Bytes& data) {
    Bytes b;
    put16(b, static_cast<uint16_t>(4 + data.size()));
    b.push_back(type);
    b.push_back(data_type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
inline Bytes none(RecordType t) { return raw(static_cast<uint8_t>(t), 0, {}); }
// Each value is cut to 16 bits, so -1 is written as 0xFFFF. dt defaults to the GDSII
// two-byte-integer code and can be overridden.
inline Bytes i16(RecordType t, std::initializer_list<int> v, uint8_t dt = 2) {
    Bytes d;
    for (int x : v) put16(d, static_cast<uint16_t>(x));
    return raw(static_cast<uint8_t>(t), dt, d);
}
inline Bytes i32(RecordType t, std::initializer_list<int32_t> v) {
    Bytes d;
    for (int32_t x : v) put32(d, static_cast<uint32_t>(x));
    return raw(static_cast<uint8_t>(t), 3, d);
}
// Each value takes eight bytes. The caller must pass values encode_real8 can encode, since its
// result is dereferenced directly.
inline Bytes real(RecordType t, std::initializer_list<double> v) {
    Bytes d;
    for (double x : v) {
        auto e = *qel::io::gds::encode_real8(x);
        d.insert(d.end(), e.begin(), e.end());
    }
    return raw(static_cast<uint8_t>(t), 5, d);
}
// GDSII records have even length, so an odd string gets one zero byte: "LIB" becomes four bytes in
// an 8-byte record.
inline Bytes str(RecordType t, std::string_view s) {
    Bytes d(s.begin(), s.end());
    if (d.size() % 2) d.push_back(0);
    return raw(static_cast<uint8_t>(t), 6, d);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Twelve fixed 16-bit values fill the begin-record timestamp fields, so every built stream is
// byte-for-byte the same.
inline Bytes bgn(RecordType t) { return i16(t, {2024, 5, 17, 12, 30, 0, 2024, 5, 17, 12, 30, 0}); }

// HEADER ... UNITS (0.001, 1e-9), then body, then ENDLIB.
inline Bytes stream(const Bytes& body, double user = 0.001, double meters = 1e-9) {
    return cat({i16(RecordType::Header, {600}), bgn(RecordType::BgnLib), str(RecordType::LibName, "LIB"),
                real(RecordType::Units, {user, meters}), body, none(RecordType::EndLib)});
}

inline Bytes structure(std::string_view name, const Bytes& elements) {
    return cat({bgn(RecordType::BgnStr), str(RecordType::StrName, name), elements, none(RecordType::EndStr)});
}

inline Bytes boundary(int layer, int datatype, std::initializer_list<int32_t> xy) {
    return cat({none(RecordType::Boundary), i16(RecordType::Layer, {layer}), i16(RecordType::Datatype, {datatype}),
                i32(RecordType::Xy, xy), none(RecordType::EndEl)});
}

// strans is spliced in unchanged between SNAME and XY. When it is empty, no transform record
// appears.
inline Bytes sref(std::string_view name, int32_t x, int32_t y, const Bytes& strans = {}) {
    return cat({none(RecordType::Sref), str(RecordType::Sname, name), strans, i32(RecordType::Xy, {x, y}),
                none(RecordType::EndEl)});
}

}  // namespace gds_test
