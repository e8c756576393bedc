/*
 * Loads a technology from a file or from text through fixed stages: the options are checked, the
 * text is tokenized with each token's byte offset recorded, the tokens are parsed into an
 * intermediate form, an optional layer map is parsed, and the build turns these into a technology.
 * A failure at any stage stops the load and becomes an IoError. Where a byte offset or token index
 * is known, it is turned through position_of into a "<source>:<line>:<column>:" prefix.
 * load_technology reads both files, passes their texts to load_technology_text and then names the
 * result after the file stem.
 */
#include "io/techfile/technology_loader.hpp"

#include <fmt/format.h>
#include <string>
#include <vector>

#include "io/input_file.hpp"
#include "io/techfile/layer_map.hpp"
#include "io/techfile/loader_parser.hpp"
#include "io/techfile/reader.hpp"
#include "io/techfile/text_position.hpp"
#include "io/techfile/tokenizer.hpp"
#include "util/unicode.hpp"

namespace qel::io::techfile {
namespace {

// The file's text without a leading byte-order mark, or why it cannot be had.
// `what` says which input it is in messages ("" for the technology file).
std::expected<std::string, IoError> read_text(const std::filesystem::path& path, std::string_view what,
                                              Interrupt interrupt) {
    // The size cap makes oversized files fail here. The reader's reason is prefixed with `what`
    // and the path, so a failing map reads "layer map <path>: <reason>".
    auto data = read_input_file(path.native(), kMaxTechFileBytes, interrupt);
    if (!data) return std::unexpected(TechFileRead{fmt::format("{}{}: {}", what, path.string(), data.error().reason)});
    std::string text(reinterpret_cast<const char*>(data->data()), data->size());
    // Validity is checked on the whole text, so malformed UTF-8 fails as TechFileRead before the
    // tokenizer ever sees it.
    if (!util::is_valid_utf8(text))
        return std::unexpected(TechFileRead{fmt::format("{}{}: stream did not contain valid UTF-8", what, path.string())});
    // Only one leading mark is removed; any later one stays in the text and reaches the tokenizer.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

// Where token `token` begins (the end of the text past the last token).
TextPosition token_position(std::string_view text, const TokenOffsets& offsets, std::size_t token) {
    // An index at or past the token count maps to text.size(), which position_of turns into the
    // position just after the last character.
    return position_of(text, token < offsets.starts.size() ? offsets.starts[token] : text.size());
}

}  // namespace

std::expected<tech::Technology, IoError> load_technology_text(std::string_view text, std::string_view source,
                                                              const std::optional<std::string_view>& layer_map_text,
                                                              std::string_view map_source, const LoadOptions& options,
                                                              Interrupt interrupt) {
    // Options are checked before any tokenizing, so a bad option fails without reading the text.
    if (auto problem = check_options(options)) return std::unexpected(InvalidTechFileEntry{*problem});

    TokenOffsets offsets;
    auto tokens = tokenize(text, interrupt, &offsets);
    if (!tokens) {
        ParseError& e = tokens.error();
        // An interrupted tokenize is passed on unlocated, with the bare message and the
        // tokenizer's own line.
        if (e.message == kInterruptedText) return std::unexpected(TechFileParse{std::move(e.message), e.line});
        // The line and column are recomputed from the byte where the tokenizer stopped, not taken
        // from e.line.
        const TextPosition at = position_of(text, offsets.error);
        return std::unexpected(TechFileParse{located_message(source, at, e.message), at.line});
    }
    auto dto = parse_for_loader(*tokens);
    if (!dto) {
        // Parser errors name a token index, which offsets.starts turns back into a byte offset in
        // the text.
        const TextPosition at = token_position(text, offsets, dto.error().token);
        return std::unexpected(TechFileParse{located_message(source, at, dto.error().error.message), at.line});
    }

    std::vector<LayerMapEntry> map;
    if (layer_map_text) {
        // Layer map errors carry their own position within the map text, so they are located
        // against map_source rather than source.
        auto parsed = parse_layer_map(*layer_map_text);
        if (!parsed)
            return std::unexpected(TechFileParse{
                located_message(map_source, parsed.error().at, "layer map: " + parsed.error().message),
                parsed.error().at.line});
        map = std::move(*parsed);
    }

    // The build gets a map pointer only when map text was given, so an empty map parsed from empty
    // text is still distinct from no map at all.
    auto tech = build_loaded_technology(std::move(*dto), options, layer_map_text ? &map : nullptr);
    if (!tech) {
        LocatedBuildError& e = tech.error();
        // A build error that names no token is reported without any location prefix.
        if (!e.token) return std::unexpected(InvalidTechFileEntry{std::move(e.message)});
        return std::unexpected(InvalidTechFileEntry{located_message(source, token_position(text, offsets, *e.token), e.message)});
    }
    return std::move(*tech);
}

std::expected<tech::Technology, IoError> load_technology(const std::filesystem::path& path,
                                                         const std::optional<std::filesystem::path>& layer_map,
                                                         const LoadOptions& options, Interrupt interrupt) {
    if (auto problem = check_options(options)) return std::unexpected(InvalidTechFileEntry{*problem});
    // An empty `what` means the message starts directly with the technology file's path.
    auto text = read_text(path, "", interrupt);
    if (!text) return std::unexpected(text.error());
    std::optional<std::string> map_text;
    if (layer_map) {
        // The trailing space in "layer map " separates the label from the path in messages.
        auto m = read_text(*layer_map, "layer map ", interrupt);
        if (!m) return std::unexpected(m.error());
        map_text = std::move(*m);
    }
    // map_source is empty when there is no map; in that case no layer map error can arise to use
    // it.
    auto tech = load_technology_text(*text, path.string(), map_text ? std::optional<std::string_view>(*map_text) : std::nullopt,
                                     layer_map ? layer_map->string() : std::string(), options, interrupt);
    if (!tech) return tech;
    const std::string stem = path.stem().string();
    // For ".../freepdk45.tf" the name becomes "freepdk45". An empty or non-UTF-8 stem leaves
    // whatever name the build gave.
    if (!stem.empty() && util::is_valid_utf8(stem)) tech->set_name(stem);
    return tech;
}

}  // namespace qel::io::techfile
