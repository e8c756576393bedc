#pragma once
// The reason the stream codec gives when a byte stream cannot be decoded or a
// library value cannot be encoded. The reader and writer wrap its text into
// the engine's IoError.
#include <string>
#include <utility>

namespace qel::io::gds {

class CodecError {
public:
    explicit CodecError(std::string text) : text_(std::move(text)) {}
    const std::string& message() const { return text_; }

    friend bool operator==(const CodecError&, const CodecError&) = default;

private:
    std::string text_;
};

}  // namespace qel::io::gds
