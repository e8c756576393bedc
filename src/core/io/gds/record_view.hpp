#pragma once
// Record framing over one in-memory buffer. A RecordView is the record's
// type bytes and a span of its data inside the buffer: nothing is copied and
// nothing is allocated per record. The cursor never trusts a length: every
// header is checked against what is left of the buffer before it is used.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "io/gds/codec_error.hpp"
#include "io/gds/gds_real.hpp"

namespace qel::io::gds {

inline constexpr std::size_t kRecordHeaderSize = 4;
// The length field is 16 bits and lengths are even.
inline constexpr std::size_t kMaxRecordSize = 65534;
inline constexpr std::size_t kMaxRecordData = kMaxRecordSize - kRecordHeaderSize;

struct RecordView {
    uint8_t type = 0;
    uint8_t data_type = 0;
    std::span<const uint8_t> data;
    std::size_t offset = 0;  // of the record header in the buffer

    std::size_t count16() const { return data.size() / 2; }
    std::size_t count32() const { return data.size() / 4; }
    std::size_t count64() const { return data.size() / 8; }

    // Big-endian values; the index is checked by the caller through countNN().
    int16_t i16(std::size_t i) const {
        return static_cast<int16_t>((uint16_t{data[2 * i]} << 8) | data[2 * i + 1]);
    }
    uint16_t u16(std::size_t i) const { return static_cast<uint16_t>(i16(i)); }
    int32_t i32(std::size_t i) const {
        const std::size_t o = 4 * i;
        return static_cast<int32_t>((uint32_t{data[o]} << 24) | (uint32_t{data[o + 1]} << 16) |
                                    (uint32_t{data[o + 2]} << 8) | uint32_t{data[o + 3]});
    }
    double real8(std::size_t i) const { return decode_real8(data.subspan(8 * i).first<8>()); }
    // Up to the first NUL: strings are padded to an even length with NULs.
    std::string_view ascii() const {
        std::string_view s(reinterpret_cast<const char*>(data.data()), data.size());
        const std::size_t nul = s.find('\0');
        return nul == std::string_view::npos ? s : s.substr(0, nul);
    }
};

class RecordCursor {
public:
    explicit RecordCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool at_end() const { return pos_ >= bytes_.size(); }
    std::size_t offset() const { return pos_; }
    // The bytes not yet framed, for a reader that frames a known run of
    // records itself; skip(n) then moves past the n bytes it took (at most
    // rest().size()).
    std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }
    void skip(std::size_t n) { pos_ += n; }

    // The next record, or nullopt when the buffer is exhausted. Fails on a
    // truncated header or body and on lengths below 4 or odd. Inline: it
    // runs once per record; the error texts are built out of line.
    std::expected<std::optional<RecordView>, CodecError> next() {
        if (pos_ >= bytes_.size()) return std::optional<RecordView>{};
        const std::size_t left = bytes_.size() - pos_;
        if (left >= kRecordHeaderSize) {
            const std::size_t length = (std::size_t{bytes_[pos_]} << 8) | bytes_[pos_ + 1];
            if (length >= kRecordHeaderSize && length % 2 == 0 && length <= left) {
                RecordView r;
                r.type = bytes_[pos_ + 2];
                r.data_type = bytes_[pos_ + 3];
                r.data = bytes_.subspan(pos_ + kRecordHeaderSize, length - kRecordHeaderSize);
                r.offset = pos_;
                pos_ += length;
                return std::optional<RecordView>{r};
            }
        }
        return std::unexpected(framing_error());
    }

private:
    // Why the record at pos_ cannot be framed.
    CodecError framing_error() const;

    std::span<const uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace qel::io::gds
