/*
 * Builds the text shown when a technology is printed: report() gives the full listing in sections,
 * summary() gives a short count block without colour, and format_rules_table() gives a boxed table
 * for any rule list. The report first gathers counts per section and a list of layers sorted by
 * number. The via, rule and parameter sections turn each layer number into a name through that
 * list, so the first-defined datatype of a number supplies its name. Sections with nothing to show
 * are left out entirely. Colour is ANSI escape text from a palette whose fields are all empty when
 * colour is off, so the same format strings serve both cases.
 */
#include "tech/technology_report.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "diag/text_table.hpp"
#include "tech/technology.hpp"
#include "util/number_format.hpp"
#include "util/quoted.hpp"
#include "util/unicode.hpp"

namespace qel::tech {
namespace {

using rules::RuleKind;

struct Palette {
    std::string_view bold, dim, cyan, yellow, reset;
};

// With colour off every field is an empty string, so the formatted output contains no escape bytes
// at all.
Palette palette(bool color) {
    if (color) return {"\x1b[1m", "\x1b[2m", "\x1b[36m", "\x1b[33m", "\x1b[0m"};
    return {"", "", "", "", ""};
}

// Each repetition appends one multi-byte box-drawing character, so the result spans n columns but
// holds more than n bytes.
std::string dashes(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "─";
    return s;
}

std::string doubles(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "═";
    return s;
}

// Column padding counts characters, not bytes, so "—" or "µ" take one
// column like any other character.
std::string pad_right(std::string_view s, size_t width) {
    std::string out(s);
    const size_t n = util::char_count(s);
    // Text already at or past the width comes back unchanged and is never cut.
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string pad_left(std::string_view s, size_t width) {
    const size_t n = util::char_count(s);
    // A string longer than the width gets zero padding rather than a negative count.
    std::string out(n < width ? width - n : 0, ' ');
    out += s;
    return out;
}

// A whole number with no decimals, anything else in its shortest form.
std::string whole_or_shortest(double v) {
    // 3.0 prints "3"; 2.5, NaN and infinities go to shortest_decimal, which also spells out the
    // non-finite values.
    if (std::isfinite(v) && std::trunc(v) == v) return fmt::format("{:.0f}", v);
    return util::shortest_decimal(v);
}

// Always four decimals, so 0.005 shows "0.0050". Non-finite values get words, because the grid
// quotient is infinite or NaN when dbu_per_um is 0.
std::string fixed4(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return fmt::format("{:.4f}", v);
}

// Example: 1000 DBU/µm gives 1000/1000 = 1, printed as "1"; 4000 gives 0.25, printed as "0.25"; 0
// gives infinity, printed as "inf".
std::string nm_per_dbu(const Technology& t) { return whole_or_shortest(1000.0 / static_cast<double>(t.dbu_per_um())); }

std::string grid_um(const Technology& t) {
    return fixed4(static_cast<double>(t.drc_grid_dbu()) / static_cast<double>(t.dbu_per_um()));
}

// An empty name shows as <unnamed>, quoted like any other name.
std::string shown_name(const Technology& t) { return util::quoted(t.name().empty() ? "<unnamed>" : t.name()); }

// Kind names as the reports list them (Angle reads "MinAngle").
std::string_view kind_name(const RuleKind& k) {
    return k.tag() == RuleKind::Tag::Angle ? std::string_view("MinAngle") : k.name();
}

// Area rules read a separate threshold and carry a squared unit, angle rules print degrees, and
// every other kind is a length in DBU.
std::string value_text(const RuleKind& k) {
    switch (k.tag()) {
        case RuleKind::Tag::Angle: return fmt::format("{}°", k.threshold());
        case RuleKind::Tag::MinArea: return fmt::format("{} DBU²", k.area_threshold());
        default: return fmt::format("{} DBU", k.threshold());
    }
}

// Any severity other than Error prints as W.
std::string_view severity_letter(rules::Severity s) { return s == rules::Severity::Error ? "E" : "W"; }

struct NumberedName {
    uint16_t number;
    std::string_view name;
};

// One entry per defined layer, stably sorted by layer number.
std::vector<NumberedName> sorted_layer_list(const Technology& t) {
    std::vector<NumberedName> list;
    for (const LayerEntry& e : t.iter_layer_defs()) list.push_back({e.id.layer, e.info.def.name});
    // The stable sort keeps first-definition order among datatypes that share a number;
    // name_by_number relies on this to pick the first-defined name.
    std::ranges::stable_sort(list, {}, &NumberedName::number);
    return list;
}

std::string_view name_by_number(const std::vector<NumberedName>& list, uint16_t number) {
    // The binary search needs the list sorted by number, and lower_bound lands on the first entry
    // with that number. A number with no defined layer yields "?".
    auto it = std::ranges::lower_bound(list, number, {}, &NumberedName::number);
    return it != list.end() && it->number == number ? it->name : std::string_view("?");
}

struct Counts {
    size_t layers = 0, vias = 0, kinds = 0, active_rules = 0, params = 0;
};

Counts count(const Technology& t) {
    Counts c;
    for (const LayerEntry& e : t.iter_layer_defs()) {
        ++c.layers;
        // Only layers that have a kind count toward kinds, and vias are counted only among those,
        // so vias never exceeds kinds.
        if (e.info.kind) {
            ++c.kinds;
            if (e.info.kind->is_via()) ++c.vias;
        }
        c.params += e.info.electrical.size();
    }
    for (const RuleEntry& r : t.rules())
        if (r.enabled) ++c.active_rules;
    return c;
}

struct CountLine {
    size_t count;
    std::string_view label;
    std::string_view hint;
};

// report and summary share this order and wording; summary treats the first entry, the layer
// count, differently.
std::vector<CountLine> count_lines(const Counts& c) {
    return {{c.layers, "layers", ".layers"},
            {c.vias, "via stacks", "iter_vias()"},
            {c.kinds, "layer kinds", ".layers[n].kind"},
            {c.active_rules, "active DRC rules", ".active_rules"},
            {c.params, "electrical params", "iter_electrical_params()"}};
}

// Each section heading starts with a blank line, shows its row count and is underlined by an
// 80-column rule.
void section_heading(std::string& out, const Palette& p, std::string_view title, size_t n) {
    out += fmt::format("\n{}{}{}  ({}){}\n{}\n", p.bold, p.cyan, title, n, p.reset, dashes(80));
}

}  // namespace

std::string Technology::report(bool color) const {
    const Palette p = palette(color);
    const Counts counts = count(*this);
    // Built once here; the via, rule and parameter sections resolve every layer number through it.
    const std::vector<NumberedName> sorted = sorted_layer_list(*this);
    std::string out;

    out += fmt::format("\n{}Technology({}){}  {}[1 DBU = {} nm | drcGrid: {} DBU ({} µm)]{}\n", p.bold,
                       shown_name(*this), p.reset, p.dim, nm_per_dbu(*this), drc_grid_dbu(), grid_um(*this), p.reset);
    // Count lines with a zero count are dropped here, whereas summary always shows the layer
    // count.
    for (const CountLine& line : count_lines(counts))
        if (line.count != 0)
            out += fmt::format("  {}  {}  {}→ {}{}\n", pad_left(std::to_string(line.count), 4),
                               pad_right(line.label, 24), p.dim, line.hint, p.reset);

    if (!sorted.empty()) {
        // Starts at 4, the byte length of the "Name" header, so the column is never narrower than
        // its title.
        size_t w = 4;
        for (const NumberedName& e : sorted) w = std::max(w, e.name.size());  // bytes, as the column is defined
        section_heading(out, p, "tech.layers", sorted.size());
        out += fmt::format("{}  {}  {}  Abbrev  Kind{}\n", p.bold, pad_left("ID", 4), pad_right("Name", w), p.reset);
        out += fmt::format("  {}  {}  {}  {}\n", dashes(4), dashes(w), dashes(12), dashes(14));
        for (const NumberedName& e : sorted) {
            std::string_view abbrev, kind;
            // Abbreviation and kind are read from the (number, 0) definition; when that definition
            // is absent, both cells stay empty.
            if (const LayerInfo* info = get_layer_def(LayerId{e.number, 0})) {
                if (info->abbrev) abbrev = *info->abbrev;
                if (info->kind) kind = info->kind->is_via() ? std::string_view("via") : info->kind->function()->function;
            }
            out += fmt::format("  {}  {}  {}  {}\n", pad_left(std::to_string(e.number), 4), pad_right(e.name, w),
                               pad_right(abbrev, 12), kind);
        }
    }

    if (counts.vias != 0) {
        const std::vector<ViaLayer> vias = iter_vias();
        section_heading(out, p, "tech.via_layers", vias.size());
        out += fmt::format("{}  {}  {}  Top{}\n", p.bold, pad_right("Bottom", 14), pad_right("Cut", 14), p.reset);
        out += fmt::format("  {}  {}  {}\n", dashes(14), dashes(14), dashes(14));
        // Bottom, cut and top are looked up by layer number, so a number with no defined layer
        // shows "?".
        for (const ViaLayer& v : vias)
            out += fmt::format("  {}  {}  {}\n", pad_right(name_by_number(sorted, v.bottom), 14),
                               pad_right(name_by_number(sorted, v.cut), 14), name_by_number(sorted, v.top));
    }

    if (counts.active_rules != 0) {
        // Pointers into rules() stay valid for the rest of the call, because nothing here changes
        // the technology.
        std::vector<const rules::DRCRule*> active;
        for (const RuleEntry& r : rules())
            if (r.enabled) active.push_back(&r.rule);
        // Groups in byte order of their kind names, rules by name inside.
        std::ranges::stable_sort(active, [](const rules::DRCRule* a, const rules::DRCRule* b) {
            const std::string_view ka = kind_name(a->kind), kb = kind_name(b->kind);
            return ka != kb ? ka < kb : a->name < b->name;
        });
        section_heading(out, p, "tech.active_rules", active.size());
        // i advances only in the inner loop, and j marks the end of the run that shares i's kind
        // name. Example: sorted kinds MinAngle, MinWidth, MinWidth give a group of 1 and then a
        // group of 2, each with its own header.
        for (size_t i = 0; i < active.size();) {
            const std::string_view group = kind_name(active[i]->kind);
            size_t j = i;
            while (j < active.size() && kind_name(active[j]->kind) == group) ++j;
            out += fmt::format("\n  {}{}{}  ({}){}\n", p.yellow, p.bold, group, j - i, p.reset);
            out += fmt::format("{}  {}  {}  {}  {}  Sev{}\n", p.bold, pad_right("Rule name", 28),
                               pad_left("Layer", 12), pad_left("Other", 12), pad_left("Value", 12), p.reset);
            out += fmt::format("  {}  {}  {}  {}  {}\n", dashes(28), dashes(12), dashes(12), dashes(12), dashes(3));
            for (; i < j; ++i) {
                const rules::DRCRule& r = *active[i];
                const auto other = r.scope.other();
                // A rule with a single layer shows a dash in the Other column.
                const std::string_view other_name = other ? name_by_number(sorted, other->layer) : "—";
                out += fmt::format("  {}  {}  {}  {}  {}\n", pad_right(r.name, 28),
                                   pad_left(name_by_number(sorted, r.scope.layer().layer), 12),
                                   pad_left(other_name, 12), pad_left(value_text(r.kind), 12),
                                   severity_letter(r.severity));
            }
        }
    }

    if (counts.params != 0) {
        section_heading(out, p, "tech.electrical_parameters", counts.params);
        out += fmt::format("{}  {}  {}  Value{}\n", p.bold, pad_right("Layer", 20), pad_right("Kind", 14), p.reset);
        out += fmt::format("  {}  {}  {}\n", dashes(20), dashes(14), dashes(12));
        // Parameter rows follow the technology's layer order, not the number-sorted order of the
        // layers section.
        for (const LayerElectricalParam& e : iter_electrical_params())
            out += fmt::format("  {}  {}  {}\n", pad_right(name_by_number(sorted, e.layer.layer), 20),
                               pad_right(electrical_param_kind_name(e.kind), 14), whole_or_shortest(e.value));
    }

    // The report ends on the double rule with no trailing newline.
    out += "\n";
    out += doubles(80);
    return out;
}

std::string Technology::summary() const {
    std::string out = fmt::format("Technology({})  [1 DBU = {} nm | drcGrid: {} DBU ({} µm)]\n", shown_name(*this),
                                  nm_per_dbu(*this), drc_grid_dbu(), grid_um(*this));
    const std::vector<CountLine> lines = count_lines(count(*this));
    // Index 0 is the layer count and is printed even when it is zero, so an empty technology still
    // shows one count line.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i == 0 || lines[i].count != 0)
            out += fmt::format("  {}  {}  → {}\n", pad_left(std::to_string(lines[i].count), 4),
                               pad_right(lines[i].label, 24), lines[i].hint);
    // Trimming walks backward over newlines, spaces, tabs and carriage returns until it reaches
    // any other character.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string format_rules_table(std::span<const rules::DRCRule> rules,
                               const std::unordered_map<uint16_t, std::string>& layer_names, bool color) {
    std::vector<const rules::DRCRule*> sorted;
    for (const rules::DRCRule& r : rules) sorted.push_back(&r);
    // The stable sort keeps input order among rules that share a name.
    std::ranges::stable_sort(sorted, {}, [](const rules::DRCRule* r) -> const std::string& { return r->name; });

    // Returns a copy, so the "?" fallback needs no storage that outlives the call.
    const auto name_of = [&](uint16_t number) -> std::string {
        auto it = layer_names.find(number);
        return it == layer_names.end() ? std::string("?") : it->second;
    };

    diag::TextTable table;
    table.set_header({"Rule", "Kind", "Layer", "Value", "Sev"});
    for (const rules::DRCRule* r : sorted) {
        std::string layer = name_of(r->scope.layer().layer);
        // A rule with two layers shows both names in one cell as "a / b".
        if (const auto other = r->scope.other()) layer = fmt::format("{} / {}", layer, name_of(other->layer));
        table.add_row({r->name, std::string(kind_name(r->kind)), std::move(layer), value_text(r->kind),
                       std::string(severity_letter(r->severity))});
    }
    return table.render(color);
}

}  // namespace qel::tech
