/*
 * Parses a stream layer map without a tokenizer. Each line is cut at its first '#' and split on
 * blanks into fields, which must number exactly four. The third and fourth fields become 16-bit
 * numbers, and a map keyed by name and purpose rejects a second line for the same pair. Every
 * error carries the TextPosition of the byte offset of the field at fault. drawing_entries then
 * picks the "drawing" lines out of the parsed list.
 */
#include "io/techfile/layer_map.hpp"

#include <charconv>
#include <fmt/format.h>
#include <unordered_map>

#include "util/quoted.hpp"

namespace qel::io::techfile {
namespace {

struct Field {
    std::string_view text;
    std::size_t offset = 0;  // in the whole text
};

// '\n' is not a blank here because lines are split at it before fields are cut.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A layer or datatype number: decimal digits only, at most 65535.
std::optional<std::uint16_t> stream_number(std::string_view s) {
    unsigned value = 0;
    // from_chars into an unsigned value takes no sign and no leading blanks, so "-1" and "+5"
    // fail.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Requiring ptr at the end rejects trailing text such as "12a"; "65536" parses but is over the
    // limit, and "99999999999" fails with out-of-range.
    if (ec != std::errc{} || ptr != s.data() + s.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::expected<std::vector<LayerMapEntry>, LayerMapError> parse_layer_map(std::string_view text) {
    std::vector<LayerMapEntry> entries;
    // (name, purpose) -> line of its first entry
    std::unordered_map<std::string, std::uint64_t> seen;
    std::uint64_t line = 0;
    std::size_t line_start = 0;
    // An empty text gives an empty list, and a text ending in '\n' produces no extra empty line.
    while (line_start < text.size()) {
        ++line;
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        // A '#' found after this line's end belongs to a later line, so this line then runs to its
        // end.
        std::size_t content_end = text.find('#', line_start);
        if (content_end == std::string_view::npos || content_end > line_end) content_end = line_end;

        std::vector<Field> fields;
        for (std::size_t p = line_start; p < content_end;) {
            if (is_blank(text[p])) {
                ++p;
                continue;
            }
            const std::size_t begin = p;
            while (p < content_end && !is_blank(text[p])) ++p;
            fields.push_back({text.substr(begin, p - begin), begin});
        }
        const auto at = [&](std::size_t offset) { return position_of(text, offset); };
        if (!fields.empty()) {
            // The error points at the fifth field when there are too many, else at the first; "M1
            // drawing 1" has 3 fields and is reported at "M1".
            if (fields.size() != 4)
                return std::unexpected(LayerMapError{
                    fmt::format("expected 4 fields (name purpose layer datatype), got {}", fields.size()),
                    at(fields.size() > 4 ? fields[4].offset : fields.front().offset)});
            LayerMapEntry entry{std::string(fields[0].text), std::string(fields[1].text), 0, 0, line};
            for (int i : {2, 3}) {
                const auto number = stream_number(fields[i].text);
                if (!number)
                    return std::unexpected(LayerMapError{
                        fmt::format("{} {} of {} is not a whole number in 0..65535", i == 2 ? "layer" : "datatype",
                                    util::quoted(fields[i].text), util::quoted(entry.name)),
                        at(fields[i].offset)});
                (i == 2 ? entry.layer : entry.datatype) = *number;
            }
            // The NUL separator keeps name "ab" with purpose "c" distinct from name "a" with
            // purpose "bc".
            const std::string key = entry.name + '\0' + entry.purpose;
            // emplace does not overwrite an existing key, so it->second still holds the line of
            // the first entry, which the message cites.
            if (const auto [it, fresh] = seen.emplace(key, line); !fresh)
                return std::unexpected(LayerMapError{fmt::format("second line for {} {} (the first is line {})",
                                                                 util::quoted(entry.name), util::quoted(entry.purpose),
                                                                 it->second),
                                                     at(fields[0].offset)});
            entries.push_back(std::move(entry));
        }
        // The +1 skips the '\n'; on a last line without one, line_start becomes size + 1, which
        // ends the loop.
        line_start = line_end + 1;
    }
    return entries;
}

std::vector<const LayerMapEntry*> drawing_entries(const std::vector<LayerMapEntry>& map) {
    std::vector<const LayerMapEntry*> out;
    // The pointers point into `map` and stay valid only while that vector is neither changed nor
    // destroyed.
    for (const auto& e : map)
        if (e.purpose == "drawing") out.push_back(&e);
    return out;
}

}  // namespace qel::io::techfile
