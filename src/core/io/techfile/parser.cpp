/*
 * Reads a token list into a TechFileDto, checking each known tuple strictly: the fields must come
 * in the expected order, and any mismatch stops the parse with the cursor's ParseError. parse
 * walks the top-level sections, each a word then '(', and parse_section sends each sub-section
 * through parse_known_subsection. Unknown sections and sub-sections are consumed with
 * skip_balanced_parens. Each tuple reader loops while the next token is '(' and leaves the
 * sub-section's ')' to its caller, which lets the loader reuse parse_known_subsection and
 * parse_drc_tuples.
 */
#include "io/techfile/parser.hpp"

#include <cmath>
#include <optional>
#include <fmt/format.h>
#include <string_view>

#include "io/techfile/cursor.hpp"
#include "util/number_format.hpp"
#include "util/quoted.hpp"
#include "util/saturate.hpp"

// Unwraps an expected value or returns its error from the enclosing function.
#define QEL_TRY(var, expr)                                                  \
    auto var##_result = (expr);                                             \
    if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
    auto var = std::move(*var##_result)

#define QEL_TRY_VOID(expr)                                               \
    do {                                                                 \
        auto qel_try_result_ = (expr);                                   \
        if (!qel_try_result_) return std::unexpected(std::move(qel_try_result_.error())); \
    } while (0)

namespace qel::io::techfile {
namespace {

using Status = std::expected<void, ParseError>;

// Clamps into the 16-bit GDSII range after util::saturate_u32 has brought the double into 32 bits;
// for example, 70000 becomes 65535.
std::uint16_t to_u16(double v) {
    const std::uint32_t u = util::saturate_u32(v);
    return u > 65535 ? std::uint16_t{65535} : static_cast<std::uint16_t>(u);
}

// A name may be a bare word or quoted text.
bool next_is_name(const Cursor& c) { return c.next_is<WordToken>() || c.next_is<TextToken>(); }
bool next_is_number(const Cursor& c) { return c.next_is<IntegerToken>() || c.next_is<NumberToken>(); }

Status parse_tech_params(Cursor& c, TechFileDto& dto) {
    // Each tuple is ( key value ); keys are kept in file order, and repeats are all kept.
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("techParams tuple"));
        QEL_TRY(key, c.expect_word("techParams key"));
        // Real files also carry text, flag and list parameters (technology
        // "asap7nm", ...); only numeric ones can matter here, so the others
        // are passed over as a whole.
        if (next_is_name(c) || c.next_is<OpenParenToken>()) {
            // Called just past the key, this consumes the rest of the tuple through its ')', hence
            // the continue without expect_close.
            QEL_TRY_VOID(c.skip_balanced_parens());
            continue;
        }
        QEL_TRY(value, c.expect_number("techParams value"));
        QEL_TRY_VOID(c.expect_close("techParams tuple"));
        dto.tech_params.emplace_back(std::move(key), value);
    }
    return {};
}

// techLayers and techPurposes share one tuple shape: ( name number [abbrev] ).
// A layer number outside 0..65535 (it becomes the GDSII layer number) is
// refused at its line: wrapped or clamped it would silently alias another
// layer. Purpose numbers only describe (real files give "drawing -1"), so
// they keep the plain 32-bit clamp.
Status parse_layer_decls(Cursor& c, std::vector<LayerDeclDto>& out, std::string_view what,
                         std::optional<double> max_number) {
    const std::string tuple = fmt::format("{} tuple", what);
    const std::string name_ctx = fmt::format("{} name", what);
    const std::string number_ctx = fmt::format("{} number", what);
    const std::string abbrev_ctx = fmt::format("{} abbrev", what);
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open(tuple));
        QEL_TRY(name, c.expect_name(name_ctx));
        // The line is taken before the number is read, so the error below can name the number's
        // line.
        const std::uint64_t number_line = c.line();
        QEL_TRY(number, c.expect_number(number_ctx));
        // Truncated toward zero, so -0.5 is still layer 0 and 31.9 layer 31.
        if (max_number && !(std::trunc(number) >= 0 && std::trunc(number) <= *max_number)) {
            // Steps back onto the number so that the loader's token lookup lands on it.
            c.retreat();
            return std::unexpected(ParseError{fmt::format("{} {} of {} is outside 0..{}", number_ctx,
                                                          util::shortest_decimal(number), util::quoted(name),
                                                          util::shortest_decimal(*max_number)),
                                              number_line});
        }
        std::string abbrev;
        if (next_is_name(c)) {
            QEL_TRY(a, c.expect_name(abbrev_ctx));
            abbrev = std::move(a);
        } else {
            // Without an abbreviation, the name itself is used.
            abbrev = name;
        }
        QEL_TRY_VOID(c.expect_close(tuple));
        out.push_back(LayerDeclDto{std::move(name), std::move(abbrev), util::saturate_u32(number)});
    }
    return {};
}

Status parse_priorities(Cursor& c, TechFileDto& dto) {
    // Reads ( layer purpose ) pairs, kept in file order.
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("techLayerPurposePriorities tuple"));
        QEL_TRY(layer, c.expect_name("priority layer"));
        QEL_TRY(purpose, c.expect_name("priority purpose"));
        QEL_TRY_VOID(c.expect_close("techLayerPurposePriorities tuple"));
        dto.layer_purpose_priorities.emplace_back(std::move(layer), std::move(purpose));
    }
    return {};
}

Status parse_via_layers(Cursor& c, TechFileDto& dto) {
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("viaLayers tuple"));
        QEL_TRY(bottom, c.expect_name("viaLayers bottom"));
        QEL_TRY(cut, c.expect_name("viaLayers cut"));
        QEL_TRY(top, c.expect_name("viaLayers top"));
        QEL_TRY_VOID(c.expect_close("viaLayers tuple"));
        dto.via_layers.push_back(ViaLayerDeclDto{std::move(bottom), std::move(cut), std::move(top)});
    }
    return {};
}

Status parse_stream_layers(Cursor& c, TechFileDto& dto) {
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("streamLayers tuple"));
        StreamLayerDeclDto rec;
        // A name first marks the bare form; otherwise a ( "layer" "purpose" ) sub-tuple must
        // follow.
        if (next_is_name(c)) {
            // Older files also list bare layers ( Metal1 0 0 nil ): the
            // drawing purpose is meant.
            QEL_TRY(layer, c.expect_name("streamLayers layer"));
            rec.layer = std::move(layer);
            rec.purpose = "drawing";
        } else {
            QEL_TRY_VOID(c.expect_open("streamLayers layer sub-tuple"));
            // In the sub-tuple form, both names must be quoted text, not bare words.
            QEL_TRY(layer, c.expect_text("streamLayers layer"));
            QEL_TRY(purpose, c.expect_text("streamLayers purpose"));
            QEL_TRY_VOID(c.expect_close("streamLayers layer sub-tuple"));
            rec.layer = std::move(layer);
            rec.purpose = std::move(purpose);
        }
        QEL_TRY(number, c.expect_number("streamLayers number"));
        QEL_TRY(datatype, c.expect_number("streamLayers datatype"));
        // The translate flag is a word, and only exactly t counts as true, so nil or any other
        // word gives false.
        QEL_TRY(translate, c.expect_word("streamLayers translate"));
        QEL_TRY_VOID(c.expect_close("streamLayers tuple"));
        rec.number = to_u16(number);
        rec.datatype = to_u16(datatype);
        rec.translate = translate == "t";
        dto.stream_layers.push_back(std::move(rec));
    }
    return {};
}

Status parse_layer_functions(Cursor& c, TechFileDto& dto) {
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("layerFunctions tuple"));
        QEL_TRY(layer, c.expect_name("layerFunctions layer"));
        QEL_TRY(function, c.expect_text("layerFunctions function"));
        std::optional<std::uint32_t> mask;
        // The mask number is optional; without it, mask stays empty.
        if (next_is_number(c)) {
            QEL_TRY(m, c.expect_number("layerFunctions mask"));
            mask = util::saturate_u32(m);
        }
        QEL_TRY_VOID(c.expect_close("layerFunctions tuple"));
        dto.layer_functions.push_back(
            LayerFunctionDeclDto{std::move(layer), std::move(function), mask});
    }
    return {};
}

Status parse_mfg_grid_resolution(Cursor& c, TechFileDto& dto) {
    // Several tuples may follow, and each overwrites the value, so the last one wins.
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("mfgGridResolution value"));
        QEL_TRY(value, c.expect_number("mfgGridResolution"));
        QEL_TRY_VOID(c.expect_close("mfgGridResolution value"));
        dto.mfg_grid_resolution = value;
    }
    return {};
}

Status parse_characterization_rules(Cursor& c, TechFileDto& dto) {
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("charRules tuple"));
        QEL_TRY(kind, c.expect_word("charRules kind"));
        QEL_TRY(layer, c.expect_text("charRules layer"));
        QEL_TRY(value, c.expect_number("charRules value"));
        // expect_close also yields the tuple's trailing comment, which is stored with the rule.
        QEL_TRY(comment, c.expect_close("charRules tuple"));
        dto.electrical.push_back(
            ElectricalDeclDto{std::move(kind), std::move(layer), std::move(comment), value});
    }
    return {};
}

}  // namespace

// Unknown section names fall through the chain to nullopt, just as unknown sub-sections do, and no
// token is consumed on that path.
std::optional<Status> parse_known_subsection(Cursor& c, TechFileDto& dto, std::string_view section,
                                             std::string_view sub) {
    if (section == "controls") {
        if (sub == "techParams") return parse_tech_params(c, dto);
    } else if (section == "layerDefinitions") {
        if (sub == "techLayers") return parse_layer_decls(c, dto.tech_layers, "techLayers", 65535.0);
        if (sub == "techPurposes") return parse_layer_decls(c, dto.tech_purposes, "techPurposes", std::nullopt);
        if (sub == "techLayerPurposePriorities") return parse_priorities(c, dto);
    } else if (section == "layerRules") {
        if (sub == "viaLayers") return parse_via_layers(c, dto);
        if (sub == "streamLayers") return parse_stream_layers(c, dto);
        if (sub == "layerFunctions") return parse_layer_functions(c, dto);
    } else if (section == "physicalRules") {
        if (sub == "mfgGridResolution") return parse_mfg_grid_resolution(c, dto);
        // These lists are read strictly: an unrecognised keyword fails the whole parse.
        if (sub == "spacingRules" || sub == "orderedSpacingRules") return parse_drc_tuples(c, dto);
    } else if (section == "electricalRules") {
        if (sub == "characterizationRules") return parse_characterization_rules(c, dto);
    }
    return std::nullopt;
}

namespace {

bool is_known_section(std::string_view w) {
    return w == "controls" || w == "layerDefinitions" || w == "layerRules" ||
           w == "physicalRules" || w == "electricalRules";
}

Status parse_section(Cursor& c, TechFileDto& dto, const std::string& section) {
    while (!c.next_is<CloseParenToken>()) {
        QEL_TRY(sub, c.expect_word(section));
        QEL_TRY_VOID(c.expect_open(sub));
        // A returned value means the sub-section was known and read; its ')' still has to be
        // consumed here.
        if (auto status = parse_known_subsection(c, dto, section, sub)) {
            if (!*status) return *status;
            QEL_TRY_VOID(c.expect_close(sub));
        } else {
            // Unknown sub-sections are consumed through their ')' by skip_balanced_parens, so no
            // expect_close follows.
            QEL_TRY_VOID(c.skip_balanced_parens());
        }
    }
    QEL_TRY_VOID(c.expect_close(section));
    return {};
}

}  // namespace

Status parse_drc_tuples(Cursor& c, TechFileDto& dto) {
    while (c.next_is<OpenParenToken>()) {
        QEL_TRY_VOID(c.expect_open("DRC rule tuple"));
        QEL_TRY(keyword, c.expect_word("DRC rule name"));
        // Both layers must be quoted text; a bare-word layer fails here.
        QEL_TRY(layer, c.expect_text("DRC rule layer1"));
        std::optional<std::string> other;
        if (c.next_is<TextToken>()) {
            QEL_TRY(o, c.expect_text("DRC rule layer2"));
            other = std::move(o);
        }
        QEL_TRY(value, c.expect_number("DRC rule value"));
        QEL_TRY(comment, c.expect_close("DRC rule tuple"));
        const bool two = other.has_value();
        // Dispatches on keyword and layer count: one layer gives width, notch, area or same-layer
        // spacing, and two give inter-layer spacing or enclosure; for example, ( minSpacing "M1"
        // "M2" 0.2 ) becomes a MinSpacingInterDecl.
        if (keyword == "minWidth" && !two) {
            dto.rules.emplace_back(MinWidthDecl{std::move(layer), value, std::move(comment)});
        } else if (keyword == "minNotch" && !two) {
            dto.rules.emplace_back(MinNotchDecl{std::move(layer), value, std::move(comment)});
        } else if (keyword == "minArea" && !two) {
            dto.rules.emplace_back(MinAreaDecl{std::move(layer), value, std::move(comment)});
        } else if (keyword == "minSpacing" && !two) {
            dto.rules.emplace_back(MinSpacingDecl{std::move(layer), value, std::move(comment)});
        } else if (keyword == "minSpacing") {
            dto.rules.emplace_back(
                MinSpacingInterDecl{std::move(layer), std::move(*other), value, std::move(comment)});
        } else if (keyword == "minEnclosure" && two) {
            dto.rules.emplace_back(
                MinEnclosureDecl{std::move(layer), std::move(*other), value, std::move(comment)});
        } else {
            // Any other pair, such as minEnclosure with one layer or minWidth with two, ends the
            // parse with this error.
            return std::unexpected(
                ParseError{fmt::format("unknown DRC rule keyword '{}'", keyword), 0});
        }
    }
    return {};
}

// Non-word tokens between sections are stepped over; a word must be followed by '(', and its
// section is either read or skipped whole.
std::expected<TechFileDto, ParseError> parse(const TokenList& tokens) {
    Cursor c(tokens);
    TechFileDto dto;
    while (!c.at_end()) {
        if (!c.next_is<WordToken>()) {
            c.advance();
            continue;
        }
        QEL_TRY(word, c.expect_word("top-level"));
        QEL_TRY_VOID(c.expect_open(word));
        if (is_known_section(word)) {
            QEL_TRY_VOID(parse_section(c, dto, word));
        } else {
            QEL_TRY_VOID(c.skip_balanced_parens());
        }
    }
    return dto;
}

}  // namespace qel::io::techfile
