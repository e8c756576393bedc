/*
 * Builds the message for a record that RecordCursor::next could not frame, repeating next's checks
 * in the same order to find which one failed.
 */
#include "io/gds/record_view.hpp"

#include <fmt/format.h>

#include "io/gds/record_type.hpp"

namespace qel::io::gds {

CodecError RecordCursor::framing_error() const {
    const std::size_t left = bytes_.size() - pos_;
    if (left < kRecordHeaderSize) {
        return CodecError(fmt::format("truncated record header at byte offset {}: {} byte(s) left, 4 needed", pos_, left));
    }
    // The length is big-endian, so bytes 00 1C give 28. The type byte is used only to name the
    // record in the messages.
    const std::size_t length = (std::size_t{bytes_[pos_]} << 8) | bytes_[pos_ + 1];
    const uint8_t type = bytes_[pos_ + 2];
    if (length < kRecordHeaderSize) {
        return CodecError(fmt::format("invalid record length {} at byte offset {} ({}): a record is at least 4 bytes",
                                      length, pos_, record_name(type)));
    }
    if (length % 2 != 0) {
        return CodecError(fmt::format("odd record length {} at byte offset {} ({})", length, pos_, record_name(type)));
    }
    // Only one case is left here: a length that runs past the end of the buffer.
    return CodecError(fmt::format("truncated {} record at byte offset {}: its length is {} but only {} byte(s) are left",
                                  record_name(type), pos_, length, left));
}

}  // namespace qel::io::gds
