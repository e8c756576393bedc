/*
 * Writes a DrcResult two ways: lyrdb_text builds KLayout's XML report database and violations_json
 * builds a JSON array, both walking result.violations in order. Each violation's geometry is
 * flattened by geometry_points into a list of DBU coordinates. lyrdb_value turns that list into
 * micrometre text through um, while the JSON writer emits both the DBU list and the micrometre
 * list. Text is escaped with xml_escaped for XML and json_string for JSON, and lyrdb_path_name
 * quotes rule names as KLayout category paths.
 */
#include "io/report/drc_report_files.hpp"

#include <cctype>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "util/number_format.hpp"
#include "util/overload.hpp"
#include "util/unicode.hpp"
#include "util/xml_text.hpp"

namespace qel::io::report {

namespace {

using Point = std::pair<double, double>;

// A violation's geometry as its points in DBU.
std::vector<Point> geometry_points(const rules::ViolationGeometry& g) {
    // A point gives one entry and an edge gives two, start then end. A region gives one entry per
    // polygon vertex, in the polygon's own order.
    return std::visit(util::Overload{
                          [](const rules::ViolationPoint& p) { return std::vector<Point>{{p.x, p.y}}; },
                          [](const rules::ViolationEdge& e) {
                              return std::vector<Point>{{e.x0, e.y0}, {e.x1, e.y1}};
                          },
                          [](const rules::ViolationRegion& r) {
                              std::vector<Point> out;
                              for (const auto& v : r.polygon.vertices()) out.emplace_back(v.x, v.y);
                              return out;
                          },
                      },
                      g);
}

std::string_view geometry_type(const rules::ViolationGeometry& g) {
    return std::visit(util::Overload{
                          [](const rules::ViolationPoint&) { return std::string_view("point"); },
                          [](const rules::ViolationEdge&) { return std::string_view("edge"); },
                          [](const rules::ViolationRegion&) { return std::string_view("region"); },
                      },
                      g);
}

// Micrometres in the fewest digits that read back exactly.
std::string um(double dbu, uint32_t dbu_per_um) { return util::shortest_decimal(dbu / static_cast<double>(dbu_per_um)); }

// JSON has no NaN or infinity, so these become null. This also covers a division by a zero
// dbu_per_um.
std::string json_number(double v) { return std::isfinite(v) ? util::shortest_decimal(v) : std::string("null"); }

// Invalid UTF-8 (a name read from a file) becomes U+FFFD, so the text is
// always valid JSON in valid UTF-8.
std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const util::Utf8Char ch = util::decode_utf8(s, i);
        // A valid multibyte sequence is copied unchanged. An invalid one is replaced by the fixed
        // replacement bytes, and decoding moves on by the length that decode_utf8 reported.
        if (!ch.valid || ch.length > 1) {
            out += ch.valid ? s.substr(i, ch.length) : std::string_view("\xEF\xBF\xBD");
            i += ch.length;
            continue;
        }
        const char c = s[i++];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    out += fmt::format("\\u{:04x}", u);
                else
                    out += c;
        }
    }
    return out + "\"";
}

// The lyrdb value of a violation's place.
std::string lyrdb_value(const rules::ViolationGeometry& g, uint32_t dbu_per_um) {
    const std::vector<Point> pts = geometry_points(g);
    const auto pt = [&](const Point& p) { return um(p.first, dbu_per_um) + "," + um(p.second, dbu_per_um); };
    // A point has no extent, so it is written as a box whose two corners are the same point. For
    // example, (500, 1500) at 1000 DBU/µm gives "box: (0.5,1.5;0.5,1.5)".
    if (std::holds_alternative<rules::ViolationPoint>(g)) return fmt::format("box: ({};{})", pt(pts[0]), pt(pts[0]));
    // Edges and regions list every point as "x,y" in micrometres, with the points separated by
    // ';'.
    std::string out = std::holds_alternative<rules::ViolationEdge>(g) ? "edge: (" : "polygon: (";
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i) out += ';';
        out += pt(pts[i]);
    }
    return out + ")";
}

}  // namespace

std::string lyrdb_path_name(std::string_view name) {
    const auto word_start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == '$'; };
    const auto word_char = [&](unsigned char c) { return word_start(c) || std::isdigit(c); };
    // A name stays bare only when it is non-empty, starts with a letter, '_' or '$', and every
    // byte is a word character. The c > 0 test rejects NUL and, where char is signed, every byte
    // of 0x80 and above, so such names take the quoted form.
    bool word = !name.empty() && word_start(static_cast<unsigned char>(name.front()));
    for (const char c : name) word = word && c > 0 && word_char(static_cast<unsigned char>(c));
    if (word) return std::string(name);
    std::string out = "'";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            out += fmt::format("\\{:03o}", u);
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string lyrdb_text(const rules::DrcResult& result, std::string_view cell_name, uint32_t dbu_per_um) {
    // Categories in order of first violation, described by their rule.
    std::vector<const rules::DRCRule*> categories;
    // seen maps a rule name to its category index. emplace succeeds only for the first violation
    // carrying a name, so each name gets exactly one category, in order of first appearance. The
    // stored views and pointers refer into result and must not outlive it.
    std::unordered_map<std::string_view, size_t> seen;
    for (const rules::Violation& v : result.violations)
        if (seen.emplace(v.rule.name, categories.size()).second) categories.push_back(&v.rule);

    const std::string cell = util::xml_escaped(cell_name);
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<report-database>\n";
    out += " <description>DRC results</description>\n <original-file/>\n <generator>qel_zun</generator>\n";
    // The cell name is escaped once. It is reused for the top cell, for the single cell entry and
    // for every item's cell.
    out += fmt::format(" <top-cell>{}</top-cell>\n <tags>\n </tags>\n <categories>\n", cell);
    for (const rules::DRCRule* rule : categories) {
        out += fmt::format("  <category>\n   <name>{}</name>\n   <description>{}</description>\n   <categories>\n   </categories>\n  </category>\n",
                           util::xml_escaped(rule->name), util::xml_escaped(rule->kind.display_string()));
    }
    out += fmt::format(" </categories>\n <cells>\n  <cell>\n   <name>{}</name>\n   <variant/>\n   <layout-name/>\n   <references>\n   </references>\n  </cell>\n </cells>\n <items>\n",
                       cell);
    for (const rules::Violation& v : result.violations) {
        // The item's category is the rule name in lyrdb path form, then XML-escaped. So
        // "minWidth.M1" is written quoted as 'minWidth.M1', because '.' is not a word character.
        out += fmt::format(
            "  <item>\n   <tags/>\n   <category>{}</category>\n   <cell>{}</cell>\n   <visited>false</visited>\n"
            "   <multiplicity>1</multiplicity>\n   <comment>{}</comment>\n   <image/>\n   <values>\n"
            "    <value>{}</value>\n   </values>\n  </item>\n",
            util::xml_escaped(lyrdb_path_name(v.rule.name)), cell, util::xml_escaped(v.message),
            lyrdb_value(v.location.geometry, dbu_per_um));
    }
    out += " </items>\n</report-database>\n";
    return out;
}

std::string violations_json(const rules::DrcResult& result, uint32_t dbu_per_um) {
    std::string out = "[";
    // A layer is written as a [layer, datatype] pair, and other_layer is written as null when
    // absent.
    const auto layer = [](const ids::LayerId& id) { return fmt::format("[{}, {}]", id.layer, id.datatype); };
    for (size_t i = 0; i < result.violations.size(); ++i) {
        const rules::Violation& v = result.violations[i];
        const std::vector<Point> pts = geometry_points(v.location.geometry);
        std::string dbu, in_um;
        for (size_t k = 0; k < pts.size(); ++k) {
            const char* sep = k ? ", " : "";
            dbu += fmt::format("{}[{}, {}]", sep, json_number(pts[k].first), json_number(pts[k].second));
            // The micrometre list divides each DBU value by dbu_per_um in double. For example, x =
            // 1500 at 1000 DBU/µm gives 1.5.
            in_um += fmt::format("{}[{}, {}]", sep, json_number(pts[k].first / dbu_per_um),
                                 json_number(pts[k].second / dbu_per_um));
        }
        // Every record after the first is preceded by a comma, and each record starts on its own
        // line indented by two spaces. The doubled braces are fmt's literal braces.
        out += fmt::format(
            "{}\n  {{\"rule\": {}, \"kind\": {}, \"severity\": {}, \"cell\": {}, \"layer\": {}, \"other_layer\": {}, "
            "\"message\": {}, \"actual_dbu\": {}, \"deficit_dbu\": {}, \"required_dbu\": {}, "
            "\"geometry\": {{\"type\": \"{}\", \"dbu\": [{}], \"um\": [{}]}}}}",
            i ? "," : "", json_string(v.rule.name), json_string(v.rule.kind.name()),
            v.is_error() ? "\"error\"" : "\"warning\"", json_string(v.location.cell_name), layer(v.location.layer),
            v.location.other_layer ? layer(*v.location.other_layer) : std::string("null"), json_string(v.message),
            json_number(v.actual_dbu), json_number(v.deficit_dbu), v.required_dbu, geometry_type(v.location.geometry),
            dbu, in_um);
    }
    // An empty result gives "[]\n". Otherwise the closing bracket goes on its own line after the
    // last record.
    return out + (result.violations.empty() ? "]\n" : "\n]\n");
}

}  // namespace qel::io::report
