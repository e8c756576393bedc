/*
 * Walks a technology file's tokens once and fills a LoaderDto. The sections load_tech_file knows
 * go through parse_known_subsection, so they yield the same TechFileDto and the same messages.
 * Constraint lists in physicalRules and in the constraint group named foundry are read leniently
 * into ConstraintDecls, and viewTypeUnits and mfgGridResolution in controls are kept with their
 * token indices. Every tuple that is passed over is counted in dto.skipped under a name built from
 * its section or keyword. Each ParseError is wrapped by located where it is returned, which picks
 * the token from the cursor's position at that moment.
 */
#include "io/techfile/loader_parser.hpp"

#include <fmt/format.h>
#include <optional>
#include <string>
#include <string_view>

#include "io/techfile/cursor.hpp"
#include "io/techfile/parser.hpp"

namespace qel::io::techfile {
namespace {

using Status = std::expected<void, LocatedParseError>;

// ---- errors -----------------------------------------------------------------

// The token an error of the cursor's walk is about: the next token when it
// is on the error's line (every expect_* failure), else the last token of
// that line before it (a check made after the token was read); the end of
// the input for errors reported there (line 0).
std::size_t token_of(const Cursor& c, const ParseError& e) {
    const TokenList& tokens = c.tokens();
    if (e.line == 0) return tokens.size();
    std::size_t i = c.index();
    if (i < tokens.size() && tokens.line(i) == e.line) return i;
    while (i > 0) {
        --i;
        if (tokens.line(i) == e.line) return i;
        if (tokens.line(i) < e.line) break;
    }
    // No token on the error's line lies behind the cursor, so the cursor's own position is used.
    return c.index();
}

LocatedParseError located(const Cursor& c, ParseError e) {
    const std::size_t token = token_of(c, e);
    return LocatedParseError{std::move(e), token};
}

// Both macros need a Cursor named c in scope; the error is located against it right at the
// failure, before the cursor moves again.
#define LOADER_TRY(var, expr)                                                     \
    auto var##_result = (expr);                                                   \
    if (!var##_result) return std::unexpected(located(c, std::move(var##_result.error()))); \
    auto var = std::move(*var##_result)

// The statement form of LOADER_TRY for results with no value to keep, wrapped in do/while so it
// acts as one statement.
#define LOADER_TRY_VOID(expr)                                                              \
    do {                                                                                   \
        auto loader_try_result_ = (expr);                                                  \
        if (!loader_try_result_) return std::unexpected(located(c, std::move(loader_try_result_.error()))); \
    } while (0)

// ---- token helpers -------------------------------------------------------------

bool kind_at(const Cursor& c, std::size_t ahead, TokenKind kind) {
    // Looks ahead without moving and gives false past the end, so callers can peek two tokens at
    // the tail of the input.
    const std::size_t i = c.index() + ahead;
    return i < c.tokens().size() && c.tokens().kind(i) == kind;
}

// A word directly followed by '(': the head of a named sub-section.
bool next_is_subsection(const Cursor& c) {
    return kind_at(c, 0, TokenKind::Word) && kind_at(c, 1, TokenKind::OpenParen);
}

// A layer name in a constraint: a quoted string, or a bare word that is not
// a SKILL symbol ('sameNet) or nil.
bool next_is_layer_name(const Cursor& c) {
    if (kind_at(c, 0, TokenKind::Text)) return true;
    if (!kind_at(c, 0, TokenKind::Word)) return false;
    const std::string_view w = c.tokens().text(c.index());
    return !w.starts_with('\'') && w != "nil";
}

bool next_is_number(const Cursor& c) {
    return kind_at(c, 0, TokenKind::Integer) || kind_at(c, 0, TokenKind::Number);
}

// The first word of the tuple whose '(' is next, or a stand-in.
std::string tuple_keyword(const Cursor& c) {
    if (kind_at(c, 1, TokenKind::Word)) return std::string(c.tokens().text(c.index() + 1));
    return "(unnamed)";
}

// Consumes the tuple whose '(' is next.
Status skip_tuple(Cursor& c) {
    // Steps over the '(' itself; skip_balanced_parens then consumes through the matching ')', so
    // no expect_close follows.
    c.advance();
    LOADER_TRY_VOID(c.skip_balanced_parens());
    return {};
}

// ---- constraints -------------------------------------------------------------

std::optional<ConstraintKind> kind_of_keyword(std::string_view keyword, std::size_t layers) {
    // Only these keyword and layer-count pairs map to a kind: minSpacing with one layer is
    // same-layer spacing and with two is inter-layer spacing, and the enclosure keywords need
    // exactly two layers; zero or three layers give nullopt.
    if (layers == 1) {
        if (keyword == "minWidth") return ConstraintKind::Width;
        if (keyword == "minSpacing") return ConstraintKind::Spacing;
        if (keyword == "minArea") return ConstraintKind::Area;
        if (keyword == "minNotch") return ConstraintKind::Notch;
    } else if (layers == 2) {
        if (keyword == "minSpacing") return ConstraintKind::Spacing;
        if (keyword == "minEnclosure" || keyword == "minExtensionDistance") return ConstraintKind::Enclosure;
    }
    return std::nullopt;
}

// Used only to name skipped tuples: keywords in this set get a reason appended, and others are
// counted by keyword alone.
bool is_read_keyword(std::string_view keyword) {
    return keyword == "minWidth" || keyword == "minSpacing" || keyword == "minArea" || keyword == "minNotch" ||
           keyword == "minEnclosure" || keyword == "minExtensionDistance";
}

// One constraint tuple, the '(' next. A simple form whose keyword the checks
// hold becomes a ConstraintDecl; anything else is consumed and counted.
Status parse_constraint(Cursor& c, LoaderDto& dto) {
    // A tuple not headed by a word has no keyword to name it by.
    if (!kind_at(c, 1, TokenKind::Word)) {
        dto.skipped.add("(unnamed constraint)");
        return skip_tuple(c);
    }
    c.advance();  // '('
    ConstraintDecl decl;
    decl.keyword = std::string(c.tokens().text(c.index()));
    c.advance();
    std::vector<std::pair<std::string, std::size_t>> names;
    // Capped at three names: three already make kind_of_keyword return nullopt, and with a fourth
    // the next token is not a number, so such a tuple is skipped either way.
    while (next_is_layer_name(c) && names.size() < 3) {
        names.emplace_back(std::string(c.tokens().text(c.index())), c.index());
        c.advance();
    }
    // Simple means exactly one number, then ')': ( minSpacing "M1" 0.1 ) qualifies, while a table,
    // a parameter list or a trailing word does not.
    const bool simple = next_is_number(c) && kind_at(c, 1, TokenKind::CloseParen);
    // Zero layer names also give nullopt, which keeps names[0] below in range.
    const auto kind = kind_of_keyword(decl.keyword, names.size());
    if (!simple || !kind) {
        std::string what = decl.keyword;
        // Example: ( minSpacing "M1" "M2" "M3" 0.1 ) is counted as "minSpacing (3 layers)", and (
        // minWidth "M1" ( ... ) ) as "minWidth (table or parameters)".
        if (is_read_keyword(decl.keyword))
            what += simple ? fmt::format(" ({} layers)", names.size()) : " (table or parameters)";
        dto.skipped.add(what);
        // The cursor is inside the tuple, past its keyword and names, so this consumes the rest
        // through the tuple's ')'.
        LOADER_TRY_VOID(c.skip_balanced_parens());
        return {};
    }
    decl.kind = *kind;
    decl.layer = std::move(names[0].first);
    decl.layer_token = names[0].second;
    if (names.size() == 2) {
        decl.other = std::move(names[1].first);
        decl.other_token = names[1].second;
    }
    // Recorded before expect_number consumes it, so value_token points at the number itself.
    decl.value_token = c.index();
    LOADER_TRY(value, c.expect_number("constraint value"));
    // expect_close consumes ')' and yields the optional trailing comment.
    LOADER_TRY(comment, c.expect_close("constraint tuple"));
    decl.value = value;
    decl.comment = std::move(comment);
    dto.rules.push_back(std::move(decl));
    return {};
}

// The constraint tuples of spacings / orderedSpacings (or the classic
// spacingRules / orderedSpacingRules), up to the list's ')'.
Status parse_constraint_list(Cursor& c, LoaderDto& dto) {
    // Stops at the list's ')' without consuming it; at the end of the input it just returns, and
    // the caller's expect_close reports the end.
    while (!c.at_end() && !c.next_is<CloseParenToken>()) {
        if (c.next_is<OpenParenToken>()) {
            if (auto s = parse_constraint(c, dto); !s) return s;
        } else {
            c.advance();  // a stray word or number between tuples
        }
    }
    return {};
}

// Counts the constraints of a list that is not read, up to its ')': each
// tuple is one constraint, named `prefix` + its keyword (or `prefix` alone
// when `by_group`); a nested named list counts as one.
Status count_skipped_list(Cursor& c, LoaderDto& dto, const std::string& prefix, bool by_group) {
    while (!c.at_end() && !c.next_is<CloseParenToken>()) {
        if (c.next_is<OpenParenToken>()) {
            // Example with prefix "spacings ": ( minWidth ... ) counts as "spacings minWidth";
            // with by_group every tuple counts under the prefix alone, such as "constraint group
            // default".
            dto.skipped.add(by_group ? prefix : prefix + tuple_keyword(c));
            if (auto s = skip_tuple(c); !s) return s;
        } else if (next_is_subsection(c)) {
            const std::string word(c.tokens().text(c.index()));
            dto.skipped.add(by_group ? prefix : prefix + word);
            // Steps over the word so that skip_tuple finds the '(' it expects.
            c.advance();
            if (auto s = skip_tuple(c); !s) return s;
        } else {
            c.advance();
        }
    }
    return {};
}

// ( name [override] [definition] [operator]  sub-section( ... ) ... ( tuple ) ... )
Status parse_constraint_group(Cursor& c, LoaderDto& dto) {
    LOADER_TRY_VOID(c.expect_open("constraintGroups group"));
    LOADER_TRY(name, c.expect_name("constraint group name"));
    // Only a group named exactly foundry has its constraints read; every other group's constraints
    // are counted.
    const bool foundry = name == "foundry";
    const std::string group_kind = fmt::format("constraint group {}", name);
    while (!c.next_is<CloseParenToken>()) {
        if (c.at_end()) break;  // expect_close below names the end of the file
        if (next_is_subsection(c)) {
            const std::string sub(c.tokens().text(c.index()));
            c.advance();
            c.advance();  // '('
            if (foundry && (sub == "spacings" || sub == "orderedSpacings")) {
                if (auto s = parse_constraint_list(c, dto); !s) return s;
            } else if (auto s = count_skipped_list(c, dto, foundry ? sub + " " : group_kind, !foundry); !s) {
                return s;
            }
            // Both branches stop at the sub-section's ')', which is consumed here and named after
            // the sub-section in errors.
            LOADER_TRY_VOID(c.expect_close(sub));
        } else if (c.next_is<OpenParenToken>()) {
            // A constraint straight inside the group.
            if (foundry) {
                if (auto s = parse_constraint(c, dto); !s) return s;
            } else {
                dto.skipped.add(group_kind);
                if (auto s = skip_tuple(c); !s) return s;
            }
        } else {
            c.advance();  // header fields: override flag, definition, operator
        }
    }
    LOADER_TRY_VOID(c.expect_close("constraint group"));
    return {};
}

Status parse_constraint_groups(Cursor& c, LoaderDto& dto) {
    // Same loop shape as a group's body: either ')' or the end ends it, and expect_close then
    // reports which one was met.
    while (!c.next_is<CloseParenToken>()) {
        if (c.at_end()) break;
        if (c.next_is<OpenParenToken>()) {
            if (auto s = parse_constraint_group(c, dto); !s) return s;
        } else if (next_is_subsection(c)) {
            // A named sub-section directly under constraintGroups is not a group, and it is
            // counted whole as one.
            dto.skipped.add(fmt::format("constraintGroups {}", c.tokens().text(c.index())));
            c.advance();
            if (auto s = skip_tuple(c); !s) return s;
        } else {
            c.advance();
        }
    }
    LOADER_TRY_VOID(c.expect_close("constraintGroups"));
    return {};
}

// ---- controls ---------------------------------------------------------------

// ( viewType "userUnit" dbuperuu )
Status parse_view_type_units(Cursor& c, LoaderDto& dto) {
    // Each tuple must be complete; each maskLayout tuple overwrites mask_dbu_per_uu, so the last
    // one wins.
    while (c.next_is<OpenParenToken>()) {
        LOADER_TRY_VOID(c.expect_open("viewTypeUnits tuple"));
        LOADER_TRY(view, c.expect_name("viewTypeUnits view type"));
        LOADER_TRY(unit, c.expect_name("viewTypeUnits user unit"));
        // The index of the dbuperuu number, taken before the number is consumed.
        const std::size_t token = c.index();
        LOADER_TRY(dbu, c.expect_number("viewTypeUnits dbuperuu"));
        LOADER_TRY_VOID(c.expect_close("viewTypeUnits tuple"));
        if (view == "maskLayout") dto.mask_dbu_per_uu = LocatedNumber{dbu, token};
    }
    return {};
}

// mfgGridResolution through the classic tuple parser; the value's token is
// the last number it read.
Status parse_grid_resolution(Cursor& c, LoaderDto& dto) {
    // The index just past the '(' of mfgGridResolution, which is the start of its tuple list.
    const std::size_t first = c.index();
    // Cleared so that a value found afterwards must have come from this sub-section's own tuples.
    dto.file.mfg_grid_resolution.reset();
    // The physicalRules section name is passed even when this is read under controls;
    // parse_known_subsection always has a parser for that pair, so the optional can be
    // dereferenced.
    if (auto s = *parse_known_subsection(c, dto.file, "physicalRules", "mfgGridResolution"); !s)
        return std::unexpected(located(c, std::move(s.error())));
    if (!dto.file.mfg_grid_resolution) return {};
    std::size_t token = first;
    // The last number in the range belongs to the last tuple, whose value
    // parse_mfg_grid_resolution kept; for ( 0.001 ) ( 0.005 ) the token points at 0.005.
    for (std::size_t i = first; i < c.index(); ++i)
        if (c.tokens().kind(i) == TokenKind::Integer || c.tokens().kind(i) == TokenKind::Number) token = i;
    dto.mfg_grid_resolution = LocatedNumber{*dto.file.mfg_grid_resolution, token};
    return {};
}

// ---- sections ---------------------------------------------------------------

bool is_known_section(std::string_view w) {
    return w == "controls" || w == "layerDefinitions" || w == "layerRules" || w == "physicalRules" ||
           w == "electricalRules";
}

Status parse_section(Cursor& c, LoaderDto& dto, const std::string& section) {
    // Each sub-section is a word followed by '('; anything else there fails expect_word with the
    // section named.
    while (!c.next_is<CloseParenToken>()) {
        LOADER_TRY(sub, c.expect_word(section));
        LOADER_TRY_VOID(c.expect_open(sub));
        // A default-constructed Status holds success, so branches that set nothing pass the check
        // below.
        Status status;
        if (section == "controls" && sub == "viewTypeUnits") {
            status = parse_view_type_units(c, dto);
        } else if ((section == "controls" || section == "physicalRules") && sub == "mfgGridResolution") {
            status = parse_grid_resolution(c, dto);
        } else if (section == "physicalRules" && (sub == "spacingRules" || sub == "orderedSpacingRules")) {
            status = parse_constraint_list(c, dto);
        } else if (const std::size_t first = c.index(); auto known = parse_known_subsection(c, dto.file, section, sub)) {
            if (!*known) return std::unexpected(located(c, std::move(known->error())));
            if (section == "controls" && sub == "techParams" && !dto.mfg_grid_token) {
                // The first mfgGrid word found in a techParams sets the token once; the bound i +
                // 1 < c.index() keeps its value token inside what was read.
                for (std::size_t i = first; i + 1 < c.index(); ++i)
                    if (c.tokens().kind(i) == TokenKind::Word && c.tokens().text(i) == "mfgGrid") {
                        dto.mfg_grid_token = i + 1;
                        break;
                    }
            }
        } else {
            // skip_balanced_parens consumes through the sub-section's ')', so continue bypasses
            // expect_close.
            LOADER_TRY_VOID(c.skip_balanced_parens());
            continue;
        }
        if (!status) return status;
        LOADER_TRY_VOID(c.expect_close(sub));
    }
    LOADER_TRY_VOID(c.expect_close(section));
    return {};
}

}  // namespace

// The same top-level walk as parse: non-word tokens between sections are stepped over, and unknown
// sections are skipped whole.
std::expected<LoaderDto, LocatedParseError> parse_for_loader(const TokenList& tokens) {
    Cursor c(tokens);
    LoaderDto dto;
    while (!c.at_end()) {
        if (!c.next_is<WordToken>()) {
            c.advance();
            continue;
        }
        LOADER_TRY(word, c.expect_word("top-level"));
        LOADER_TRY_VOID(c.expect_open(word));
        if (word == "constraintGroups") {
            // Errors from the section parsers are already located, so they are passed on
            // unchanged.
            if (auto s = parse_constraint_groups(c, dto); !s) return std::unexpected(std::move(s.error()));
        } else if (is_known_section(word)) {
            if (auto s = parse_section(c, dto, word); !s) return std::unexpected(std::move(s.error()));
        } else {
            LOADER_TRY_VOID(c.skip_balanced_parens());
        }
    }
    return dto;
}

}  // namespace qel::io::techfile
