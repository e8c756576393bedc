#include "io/techfile/token.hpp"

#include <fmt/format.h>

#include "util/number_format.hpp"

namespace qel::io::techfile {

std::string debug_quote(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += ch;
        }
    }
    out += '"';
    return out;
}

std::string debug_form(const Token& token) {
    struct Visitor {
        std::string operator()(const WordToken& t) const {
            return "Word(" + debug_quote(t.text) + ")";
        }
        std::string operator()(const IntegerToken& t) const {
            return fmt::format("Integer({})", t.value);
        }
        std::string operator()(const NumberToken& t) const {
            return "Number(" + util::debug_float(t.value) + ")";
        }
        std::string operator()(const TextToken& t) const {
            return "Text(" + debug_quote(t.text) + ")";
        }
        std::string operator()(const OpenParenToken&) const { return "OpenParen"; }
        std::string operator()(const CloseParenToken& t) const {
            if (!t.comment) return "CloseParen { comment: None }";
            return "CloseParen { comment: Some(" + debug_quote(*t.comment) + ") }";
        }
    };
    return std::visit(Visitor{}, token);
}

}  // namespace qel::io::techfile
