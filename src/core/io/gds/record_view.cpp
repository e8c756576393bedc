#include "io/gds/record_view.hpp"

#include <fmt/format.h>

#include "io/gds/record_type.hpp"

namespace qel::io::gds {

std::expected<std::optional<RecordView>, CodecError> RecordCursor::next() {
    if (pos_ >= bytes_.size()) return std::optional<RecordView>{};
    const std::size_t left = bytes_.size() - pos_;
    if (left < kRecordHeaderSize) {
        return std::unexpected(CodecError(fmt::format(
            "truncated record header at byte offset {}: {} byte(s) left, 4 needed", pos_, left)));
    }
    const std::size_t length = (std::size_t{bytes_[pos_]} << 8) | bytes_[pos_ + 1];
    const uint8_t type = bytes_[pos_ + 2];
    if (length < kRecordHeaderSize) {
        return std::unexpected(CodecError(fmt::format(
            "invalid record length {} at byte offset {} ({}): a record is at least 4 bytes", length, pos_,
            record_name(type))));
    }
    if (length % 2 != 0) {
        return std::unexpected(CodecError(
            fmt::format("odd record length {} at byte offset {} ({})", length, pos_, record_name(type))));
    }
    if (length > left) {
        return std::unexpected(CodecError(fmt::format(
            "truncated {} record at byte offset {}: its length is {} but only {} byte(s) are left",
            record_name(type), pos_, length, left)));
    }
    RecordView r;
    r.type = type;
    r.data_type = bytes_[pos_ + 3];
    r.data = bytes_.subspan(pos_ + kRecordHeaderSize, length - kRecordHeaderSize);
    r.offset = pos_;
    pos_ += length;
    return std::optional<RecordView>{r};
}

}  // namespace qel::io::gds
