#pragma once
// The error of every file input and output of the engine: GDSII streams and
// technology files. A closed set of variants, each with its own message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace qel::io {

// A GDSII stream file could not be read (decoded) — the stream reader's reason.
struct GdsRead {
    std::string text;
    bool operator==(const GdsRead&) const = default;
};
// A GDSII stream file could not be written — the stream writer's reason.
struct GdsWrite {
    std::string text;
    bool operator==(const GdsWrite&) const = default;
};
// The layout database and a GDSII library could not be converted into each other.
struct GdsConversion {
    std::string text;
    bool operator==(const GdsConversion&) const = default;
};
// A technology file could not be read from disk ("<path>: <system reason>").
struct TechFileRead {
    std::string text;
    bool operator==(const TechFileRead&) const = default;
};
// A technology file is not well formed: message and the 1-based line of the
// offending token (0 for errors met at the end of the input).
struct TechFileParse {
    std::string message;
    std::uint64_t line = 0;
    bool operator==(const TechFileParse&) const = default;
};
// A well-formed technology file says something the build cannot accept.
struct InvalidTechFileEntry {
    std::string text;
    bool operator==(const InvalidTechFileEntry&) const = default;
};

class IoError {
public:
    // Order fixed: the index is the variant's tag.
    using Variant = std::variant<GdsRead, GdsWrite, GdsConversion, TechFileRead, TechFileParse,
                                 InvalidTechFileEntry>;

    // Implicit from any variant, so `return TechFileRead{...};` reads naturally.
    template <class T>
        requires std::is_constructible_v<Variant, T&&>
    IoError(T&& v) : value_(std::forward<T>(v)) {}  // NOLINT(google-explicit-constructor)

    const Variant& variant() const { return value_; }
    std::size_t tag() const { return value_.index(); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value_);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }

    // The display text, e.g. "tech file parse error at line 12: expected ...".
    std::string message() const;
    // Stable diagnostic code, e.g. "io::tech_file_parse".
    std::string_view code() const;
    // No variant carries a help text: the message says everything we know.
    std::optional<std::string> help() const { return std::nullopt; }

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    Variant value_;
};


}  // namespace qel::io
