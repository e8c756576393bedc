/*
 * Serializes GDSII records into the caller's byte vector. Each public writer emits a four-byte
 * header through header() and then its big-endian values through put16 and put32. The fixed-size
 * writers cannot fail. The variable-size ones check size and content before the header is written,
 * so a failed call appends nothing to the buffer.
 */
#include "io/gds/record_writer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "io/gds/gds_real.hpp"
#include "io/gds/record_view.hpp"
#include "util/number_format.hpp"

namespace qel::io::gds {

namespace {

// Names the record and the byte count that did not fit; the limit quoted is kMaxRecordData.
std::unexpected<CodecError> too_long(RecordType type, std::size_t size) {
    return std::unexpected(CodecError(fmt::format("{} data of {} bytes does not fit one record (at most {})",
                                                  record_name(static_cast<uint8_t>(type)), size, kMaxRecordData)));
}

}  // namespace

void RecordWriter::header(RecordType type, DataType data_type, std::size_t data_size) {
    // The length field counts the header, so a record with one INT16 is 6 bytes. Callers keep
    // data_size within kMaxRecordData, so the sum fits the 16-bit field.
    put16(static_cast<uint16_t>(kRecordHeaderSize + data_size));
    out_.push_back(static_cast<uint8_t>(type));
    out_.push_back(static_cast<uint8_t>(data_type));
}

void RecordWriter::no_data(RecordType type) { header(type, DataType::NoData, 0); }

void RecordWriter::int16(RecordType type, int16_t v) {
    header(type, DataType::Int16, 2);
    put16(static_cast<uint16_t>(v));
}

void RecordWriter::bits(RecordType type, uint16_t v) {
    header(type, DataType::BitArray, 2);
    put16(v);
}

void RecordWriter::int32(RecordType type, int32_t v) {
    header(type, DataType::Int32, 4);
    put32(static_cast<uint32_t>(v));
}

std::expected<void, CodecError> RecordWriter::int16s(RecordType type, std::span<const int16_t> v) {
    if (2 * v.size() > kMaxRecordData) return too_long(type, 2 * v.size());
    header(type, DataType::Int16, 2 * v.size());
    for (int16_t x : v) put16(static_cast<uint16_t>(x));
    return {};
}

std::expected<void, CodecError> RecordWriter::real8s(RecordType type, std::span<const double> v) {
    // Every value is checked before the header is written, so one unencodable value leaves the
    // buffer unchanged. Each value is then encoded a second time for output.
    if (8 * v.size() > kMaxRecordData) return too_long(type, 8 * v.size());
    for (double x : v) {
        if (!encode_real8(x)) {
            return std::unexpected(CodecError(fmt::format("{} value {} cannot be written as a GDSII real",
                                                          record_name(static_cast<uint8_t>(type)),
                                                          util::shortest_decimal(x))));
        }
    }
    header(type, DataType::Real8, 8 * v.size());
    for (double x : v) {
        const auto e = *encode_real8(x);
        out_.insert(out_.end(), e.begin(), e.end());
    }
    return {};
}

std::expected<void, CodecError> RecordWriter::ascii(RecordType type, std::string_view s) {
    // An odd length gains one pad byte: "ABC" (3 bytes) becomes 4 data bytes, while "AB" stays at
    // 2.
    const std::size_t padded = s.size() + (s.size() % 2);
    if (padded > kMaxRecordData) return too_long(type, padded);
    // Readers end a string at its first NUL (the padding byte): "A\0B" would
    // come back as "A", and two such names as one.
    if (s.find('\0') != std::string_view::npos) {
        return std::unexpected(CodecError(fmt::format("{} text holds a NUL byte, which a GDSII string cannot carry",
                                                      record_name(static_cast<uint8_t>(type)))));
    }
    header(type, DataType::Ascii, padded);
    out_.insert(out_.end(), s.begin(), s.end());
    if (padded != s.size()) out_.push_back(0);
    return {};
}

void RecordWriter::points(std::span<const geo::Vertex> pts) {
    // 65530 / 8 = 8191 points of two 4-byte coordinates fit in one record. For example, 10000
    // points become two XY records of 8191 and 1809 points.
    constexpr std::size_t kPerRecord = kMaxRecordData / 8;
    std::size_t i = 0;
    // This is a do-while loop, so an empty span still writes one XY record with no data.
    do {
        const std::size_t n = std::min(kPerRecord, pts.size() - i);
        header(RecordType::Xy, DataType::Int32, 8 * n);
        for (std::size_t k = i; k < i + n; ++k) {
            put32(static_cast<uint32_t>(pts[k].x));
            // Each point is x then y, and each coordinate is a 4-byte big-endian two's-complement
            // value.
            put32(static_cast<uint32_t>(pts[k].y));
        }
        i += n;
    } while (i < pts.size());
}

}  // namespace qel::io::gds
