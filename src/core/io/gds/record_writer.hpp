#pragma once
// Appends GDSII records to a byte buffer. Every writer checks that its data
// fits one record (at most 65530 data bytes) and reports the record that did
// not fit; reals that the format cannot hold are reported the same way.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "geo/vertex.hpp"
#include "io/gds/codec_error.hpp"
#include "io/gds/record_type.hpp"

namespace qel::io::gds {

class RecordWriter {
public:
    explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}

    void no_data(RecordType type);
    void int16(RecordType type, int16_t v);
    void bits(RecordType type, uint16_t v);
    void int32(RecordType type, int32_t v);
    std::expected<void, CodecError> int16s(RecordType type, std::span<const int16_t> v);
    std::expected<void, CodecError> real8s(RecordType type, std::span<const double> v);
    // Padded with one NUL to an even length.
    std::expected<void, CodecError> ascii(RecordType type, std::string_view s);
    // As many XY records as the points need (8191 points per record).
    void points(std::span<const geo::Vertex> pts);

private:
    void header(RecordType type, DataType data_type, std::size_t data_size);
    void put16(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v >> 8));
        out_.push_back(static_cast<uint8_t>(v));
    }
    void put32(uint32_t v) {
        put16(static_cast<uint16_t>(v >> 16));
        put16(static_cast<uint16_t>(v));
    }

    std::vector<uint8_t>& out_;
};

}  // namespace qel::io::gds
