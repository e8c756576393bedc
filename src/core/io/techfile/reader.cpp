/*
 * Turns technology-file text into a tech::Technology in three steps: tokenize, parse into a
 * TechFileDto, then into_technology, with tokenizer and parser errors both becoming TechFileParse
 * with their message and line. read_file adds the file-level steps: reading with a size bound,
 * UTF-8 validation, removal of a leading byte-order mark, and the file stem as the name when the
 * parsed technology has none.
 */
#include "io/techfile/reader.hpp"

#include <fmt/format.h>
#include <string>

#include "io/input_file.hpp"
#include "io/techfile/build.hpp"
#include "io/techfile/parser.hpp"
#include "io/techfile/tokenizer.hpp"
#include "util/unicode.hpp"

namespace qel::io::techfile {
std::expected<tech::Technology, IoError> TechFileReader::parse_str(std::string_view text, Interrupt interrupt) {
    auto tokens = tokenize(text, interrupt);
    if (!tokens) return std::unexpected(TechFileParse{std::move(tokens.error().message), tokens.error().line});
    auto dto = parse(*tokens);
    if (!dto) return std::unexpected(TechFileParse{std::move(dto.error().message), dto.error().line});
    return into_technology(std::move(*dto));
}

std::expected<tech::Technology, IoError> TechFileReader::read_file(const std::filesystem::path& path,
                                                                     Interrupt interrupt) {
    auto data = read_input_file(path.native(), kMaxTechFileBytes, interrupt);
    if (!data) return std::unexpected(TechFileRead{fmt::format("{}: {}", path.string(), data.error().reason)});
    std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    if (!util::is_valid_utf8(text))
        return std::unexpected(TechFileRead{fmt::format("{}: stream did not contain valid UTF-8", path.string())});
    // The UTF-8 byte-order mark is dropped so that it never reaches the tokenizer.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto tech = parse_str(text, interrupt);
    if (!tech) return tech;
    // A stem that is empty or not valid UTF-8 leaves the name empty.
    if (tech->name().empty()) {
        const std::string stem = path.stem().string();
        if (!stem.empty() && util::is_valid_utf8(stem)) tech->set_name(stem);
    }
    return tech;
}

}  // namespace qel::io::techfile
