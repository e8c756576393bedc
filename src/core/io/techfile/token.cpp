#include "io/techfile/token.hpp"

#include <fmt/format.h>

#include "util/number_format.hpp"
#include "util/quoted.hpp"

namespace qel::io::techfile {

std::string debug_form(const Token& token) {
    struct Visitor {
        std::string operator()(const WordToken& t) const {
            return "Word(" + util::quoted(t.text) + ")";
        }
        std::string operator()(const IntegerToken& t) const {
            return fmt::format("Integer({})", t.value);
        }
        std::string operator()(const NumberToken& t) const {
            return "Number(" + util::debug_float(t.value) + ")";
        }
        std::string operator()(const TextToken& t) const {
            return "Text(" + util::quoted(t.text) + ")";
        }
        std::string operator()(const OpenParenToken&) const { return "OpenParen"; }
        std::string operator()(const CloseParenToken& t) const {
            if (!t.comment) return "CloseParen { comment: None }";
            return "CloseParen { comment: Some(" + util::quoted(*t.comment) + ") }";
        }
    };
    return std::visit(Visitor{}, token);
}

}  // namespace qel::io::techfile
