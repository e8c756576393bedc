/*
 * Builds a diagnostic's terminal text in one string. render_block writes the header and calls
 * render_source, which splits the source into lines. place_label turns each label's byte span into
 * per-line column marks, and mark_rows draws the underline and hanging label rows under each shown
 * line. Help text follows, then each related diagnostic as a note block by recursion. Every styled
 * piece goes through Painter, so with colour off no escape sequence is emitted.
 */
#include "diag/render.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "diag/display_width.hpp"

namespace qel::diag {
namespace {

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kFrame = "\x1b[34m";
constexpr const char* kHelp = "\x1b[1;36m";
constexpr const char* kNote = "\x1b[1;32m";
constexpr const char* kNoteLabel = "\x1b[32m";

// Advice falls through to the final return, which also covers any value outside the listed
// enumerators.
const char* header_style(Severity s) {
    switch (s) {
        case Severity::Error: return "\x1b[1;31m";
        case Severity::Warning: return "\x1b[1;33m";
        case Severity::Advice: break;
    }
    return "\x1b[1;36m";
}

const char* label_style(Severity s) {
    switch (s) {
        case Severity::Error: return "\x1b[31m";
        case Severity::Warning: return "\x1b[33m";
        case Severity::Advice: break;
    }
    return "\x1b[36m";
}

// Wraps text in a style when colour is on; the text itself is never
// changed, so the plain rendering is the coloured one minus its escapes.
class Painter {
public:
    explicit Painter(bool color) : color_(color) {}
    std::string operator()(std::string_view text, const char* style) const {
        // Empty text gets no escapes, so blank pieces never produce a bare style-and-reset pair.
        if (!color_ || text.empty()) return std::string(text);
        std::string out(style);
        out += text;
        out += kReset;
        return out;
    }

private:
    bool color_;
};

// Replaces each tab with exactly four spaces, with no tab stops, so the column arithmetic matches
// the printed line.
std::string expand_tabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    return out;
}

// Appends the pieces and a line break (one call per output line).
template <class... Pieces>
void put_line(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
    out += '\n';
}

// Measures a line prefix as it is printed, with tabs counted as four columns, so mark columns line
// up with the expanded text.
size_t columns(std::string_view prefix) { return display_width(expand_tabs(prefix)); }

// Byte range of one source line, without its line break (and without the
// carriage return of a CRLF break).
struct LineRange {
    size_t begin = 0;
    size_t end = 0;
};

// Always yields at least one range; empty text gives the single range {0,0}.
std::vector<LineRange> split_lines(std::string_view text) {
    std::vector<LineRange> lines;
    size_t begin = 0;
    while (true) {
        const size_t nl = text.find('\n', begin);
        const size_t stop = nl == std::string_view::npos ? text.size() : nl;
        const size_t end = stop > begin && text[stop - 1] == '\r' ? stop - 1 : stop;
        lines.push_back({begin, end});
        // A final line break adds no empty last line: "a\nb\n" gives two ranges, and "a\n\n" also
        // gives two, the second one empty.
        if (nl == std::string_view::npos || nl + 1 == text.size()) break;
        begin = nl + 1;
    }
    return lines;
}

// One underlined stretch of one displayed line, in terminal columns.
struct Mark {
    size_t start = 0;
    size_t width = 1;
    const std::string* text = nullptr;  // shown on the last line of its span
};

void place_label(const Label& label, std::string_view text, const std::vector<LineRange>& lines,
                 std::vector<std::vector<Mark>>& marks) {
    // Clamps the span into the text without overflowing: offset 5 with length SIZE_MAX in a
    // 10-byte text gives s=5 and e=10.
    const size_t s = std::min(label.span.offset, text.size());
    const size_t e = label.span.length > text.size() - s ? text.size() : s + label.span.length;
    size_t i = 0;
    while (i + 1 < lines.size() && s > lines[i].end) ++i;
    for (; i < lines.size(); ++i) {
        const LineRange& line = lines[i];
        const size_t seg_s = std::clamp(s, line.begin, line.end);
        const size_t seg_e = std::clamp(e, line.begin, line.end);
        // The span stops on the first line whose end reaches its end, or on the last line; lines
        // before that get bare underline marks with no text.
        const bool last = e <= line.end || i + 1 == lines.size();
        const size_t col_s = columns(text.substr(line.begin, seg_s - line.begin));
        const size_t col_e = columns(text.substr(line.begin, seg_e - line.begin));
        // The width is at least one column, so empty spans and spans at a line end still show a
        // single mark.
        marks[i].push_back({col_s, std::max<size_t>(1, col_e - col_s), last && label.text ? &*label.text : nullptr});
        if (last) break;
    }
}

// The rows drawn under one source line: the underline, then (for lines
// with several labels) one row per label text, hanging from its start.
std::vector<std::string> mark_rows(std::vector<Mark> marks) {
    // The stable sort keeps label order among marks that start in the same column.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.start < b.start; });
    std::vector<std::string> rows;
    const auto cells_to_text = [](const std::vector<std::string_view>& cells) {
        std::string row;
        size_t used = cells.size();
        while (used > 0 && cells[used - 1] == " ") --used;
        for (size_t c = 0; c < used; ++c) row += cells[c];
        return row;
    };
    size_t total = 0;
    for (const Mark& m : marks) total = std::max(total, m.start + m.width);
    size_t texts = 0;
    for (const Mark& m : marks) texts += m.text ? 1 : 0;

    std::vector<std::string_view> underline(total, " ");
    for (const Mark& m : marks)
        for (size_t c = m.start; c < m.start + m.width; ++c) underline[c] = "─";
    // With a single mark on the line, its text (if any) goes on the same row, right after the
    // underline.
    if (texts <= 1 && marks.size() == 1) {
        std::string row = cells_to_text(underline);
        if (marks[0].text) {
            row += ' ';
            row += *marks[0].text;
        }
        rows.push_back(std::move(row));
        return rows;
    }
    for (const Mark& m : marks)
        if (m.text) underline[m.start] = "┬";
    rows.push_back(cells_to_text(underline));
    // Last label first, so the hanging lines of the earlier ones pass by.
    for (size_t k = marks.size(); k-- > 0;) {
        if (!marks[k].text) continue;
        // The cells up to this mark's start hold bars for earlier marks with text that start
        // further left; a mark that shares the same start column gets no bar.
        std::vector<std::string_view> cells(marks[k].start, " ");
        for (size_t j = 0; j < k; ++j)
            if (marks[j].text && marks[j].start < marks[k].start) cells[marks[j].start] = "│";
        std::string row = cells_to_text(cells);
        // Pads with spaces up to the mark's start column, where the hook begins.
        row.append(marks[k].start - std::min(marks[k].start, display_width(row)), ' ');
        row += "╰─ ";
        row += *marks[k].text;
        rows.push_back(std::move(row));
    }
    return rows;
}

void render_source(std::string& out, const NamedSource& source, const std::vector<Label>& labels,
                   const char* mark_style, const Painter& paint) {
    const std::string_view text = source.text;
    const std::vector<LineRange> lines = split_lines(text);
    std::vector<std::vector<Mark>> marks(lines.size());
    for (const Label& label : labels) place_label(label, text, lines, marks);

    std::vector<size_t> shown;
    for (size_t i = 0; i < lines.size(); ++i)
        if (labels.empty() || !marks[i].empty()) shown.push_back(i);
    const bool numbered = lines.size() > 1;
    const size_t number_width = numbered && !shown.empty() ? std::to_string(shown.back() + 1).size() : 0;
    const std::string indent(number_width + 2, ' ');

    put_line(out, indent, paint("╭─", kFrame), " ", source.name);
    put_line(out, indent, paint("│", kFrame));
    for (size_t i : shown) {
        std::string gutter = indent;
        if (numbered) {
            const std::string number = std::to_string(i + 1);
            gutter.assign(1 + number_width - number.size(), ' ');
            gutter += paint(number, kFrame);
            gutter += ' ';
        }
        const std::string line = expand_tabs(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
        put_line(out, gutter, paint("│", kFrame), line.empty() ? "" : " ", line);
        if (marks[i].empty()) continue;
        for (const std::string& row : mark_rows(marks[i]))
            put_line(out, indent, paint("│", kFrame), " ", paint(row, mark_style));
    }
    put_line(out, indent, paint("╰─", kFrame));
}

void render_block(std::string& out, const Diagnostic& d, bool note, const Painter& paint) {
    std::string head = note ? "note" : severity_word(d.severity);
    if (!d.code.empty()) head += "[" + d.code + "]";
    head += ':';
    // Notes are indented two columns and use the note style instead of the severity style.
    put_line(out, note ? "  " : "", paint(head, note ? kNote : header_style(d.severity)), " ", paint(d.message, kBold));

    if (d.source) render_source(out, *d.source, d.labels, note ? kNoteLabel : label_style(d.severity), paint);

    if (d.help) {
        std::string_view rest = *d.help;
        bool first = true;
        while (true) {
            const size_t nl = rest.find('\n');
            const std::string_view line = rest.substr(0, nl);
            if (first)
                put_line(out, "  ", paint("help:", kHelp), line.empty() ? "" : " ", line);
            else
                put_line(out, line.empty() ? "" : "        ", line);
            first = false;
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }
    // Related diagnostics recurse as notes; their own related lists also render as notes, at the
    // same indent.
    for (const Diagnostic& r : d.related) render_block(out, r, true, paint);
}

}  // namespace

const char* severity_word(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Advice: break;
    }
    return "advice";
}

// The result always ends with a line break, because every put_line appends one.
std::string render(const Diagnostic& diagnostic, bool color) {
    std::string out;
    render_block(out, diagnostic, false, Painter(color));
    return out;
}

}  // namespace qel::diag
