#pragma once
// Flat little-endian records: a writer that appends fixed-width integers,
// doubles (their IEEE bits) and length-prefixed strings, and a reader that
// takes them back with every read bounds-checked. The reader never reads
// past its buffer: a short or malformed record turns it "failed" (reads
// then give zeros), which the caller reports as an error. Records cross
// process boundaries, so nothing in them is trusted.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::util {

class ByteWriter {
public:
    void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void i64(int64_t v) { put(static_cast<uint64_t>(v), 8); }
    void f64(double v) { put(std::bit_cast<uint64_t>(v), 8); }
    void text(std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        out_.append(s);
    }
    void reserve(size_t bytes) { out_.reserve(bytes); }
    std::string take() { return std::move(out_); }

private:
    void put(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    std::string out_;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}

    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(get(4))); }
    int64_t i64() { return static_cast<int64_t>(get(8)); }
    double f64() { return std::bit_cast<double>(get(8)); }
    std::string text() {
        const uint32_t n = u32();
        if (!ok_ || n > in_.size() - pos_) return fail(), std::string();
        std::string s(in_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    // A count of items that take at least `min_bytes` each: a count the
    // rest of the record cannot hold fails here, before anything is sized
    // by it.
    uint32_t count(size_t min_bytes) {
        const uint32_t n = u32();
        if (ok_ && min_bytes > 0 && n > (in_.size() - pos_) / min_bytes) fail();
        return ok_ ? n : 0;
    }

    bool ok() const { return ok_; }
    // Every byte read and no read failed.
    bool finished() const { return ok_ && pos_ == in_.size(); }
    void fail() { ok_ = false; }

private:
    uint64_t get(int bytes) {
        if (!ok_ || static_cast<size_t>(bytes) > in_.size() - pos_) return fail(), 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{static_cast<uint8_t>(in_[pos_ + i])} << (8 * i);
        pos_ += static_cast<size_t>(bytes);
        return v;
    }
    std::string_view in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace qel::util
