/*
 * Pins the exact text layout of rendered diagnostics: a header with the severity word and optional
 * code, a framed source excerpt with underlines and hanging labels, indented help, and related
 * notes framed the same way. Colour is tested only as ANSI escapes added on top of the plain
 * output. Underline placement is checked in display columns rather than bytes, covering tabs, wide
 * characters, multi-line spans and spans running past the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/diagnostic.hpp"
#include "diag/display_width.hpp"
#include "diag/render.hpp"

using namespace qel::diag;

namespace {

// Removes CSI escapes: after ESC '[' it skips bytes until the final byte in 0x40..0x7E, and the
// continue plus the loop's ++i then passes that byte too. For "\x1b[1mX", i stops on 'm' and the
// next step lands on 'X'.
std::string strip_ansi(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

// One diagnostic that uses every section: a code, a single-line source whose label spans all 23
// bytes of its text, a two-line help, and one related note with its own source.
Diagnostic one_line_diagnostic() {
    Diagnostic d;
    d.severity = Severity::Error;
    d.code = "drc::min_width";
    d.message = "too narrow";
    d.source = NamedSource{"Layout [cell 'top']", "layer 1 | vertex (3, 7)"};
    d.labels.push_back({std::string("actual: 50 DBU"), {0, 23}});
    d.help = "Widen it\nby 50 DBU";
    Diagnostic note;
    note.message = "shape created here";
    note.source = NamedSource{"a.py:3:1", "x = 1"};
    note.labels.push_back({std::string("shape created here"), {0, 5}});
    d.related.push_back(note);
    return d;
}

// Help continuation lines are indented to sit under the text after "help: ", and the note gets its
// own frame.
TEST(Render, PlainLayoutOfADiagnosticWithSourceHelpAndNote) {
    EXPECT_EQ(render(one_line_diagnostic(), false),
              "error[drc::min_width]: too narrow\n"
              "  ╭─ Layout [cell 'top']\n"
              "  │\n"
              "  │ layer 1 | vertex (3, 7)\n"
              "  │ ─────────────────────── actual: 50 DBU\n"
              "  ╰─\n"
              "  help: Widen it\n"
              "        by 50 DBU\n"
              "  note: shape created here\n"
              "  ╭─ a.py:3:1\n"
              "  │\n"
              "  │ x = 1\n"
              "  │ ───── shape created here\n"
              "  ╰─\n");
}

TEST(Render, ColourOnlyAddsEscapes) {
    for (Severity s : {Severity::Error, Severity::Warning, Severity::Advice}) {
        Diagnostic d = one_line_diagnostic();
        d.severity = s;
        const std::string plain = render(d, false);
        const std::string colored = render(d, true);
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
        EXPECT_NE(colored.find('\x1b'), std::string::npos);
        // Stripping the escapes from the coloured output must give exactly the plain output, so
        // colour can never change wording or layout.
        EXPECT_EQ(strip_ansi(colored), plain);
        // rfind with position 0 only matches at the start, so this checks that the plain output
        // begins with the header for each severity.
        EXPECT_EQ(plain.rfind(std::string(severity_word(s)) + "[drc::min_width]: too narrow\n", 0), 0u) << plain;
    }
}

TEST(Render, HeaderWithoutCodeSourceOrHelp) {
    Diagnostic d;
    d.severity = Severity::Advice;
    d.message = "DRC passed: no violations found";
    EXPECT_EQ(render(d, false), "advice: DRC passed: no violations found\n");
    d.code = "drc::summary";
    EXPECT_EQ(render(d, false), "advice[drc::summary]: DRC passed: no violations found\n");
}

TEST(Render, UnderlinesFollowDisplayColumnsAndTabs) {
    Diagnostic d;
    d.message = "m";
    d.source = NamedSource{"s", "\tµ金 x"};  // tab = 4 columns, µ 1, 金 2
    // The label offset is in bytes (1 + 2 + 3 + 1 = 7), while x sits at display column 4 + 1 + 2 +
    // 1 = 8.
    const size_t x_offset = std::string("\tµ金 ").size();
    d.labels.push_back({std::string("here"), {x_offset, 1}});
    const std::string out = render(d, false);
    EXPECT_NE(out.find("  │     µ金 x\n"), std::string::npos) << out;
    // After the gutter's one separating space, eight spaces reach x's column, proving the
    // underline follows columns rather than bytes.
    EXPECT_NE(out.find("  │         ─ here\n"), std::string::npos) << out;
}

TEST(Render, SeveralLabelsOnOneLineHangBelowTheirSpans) {
    Diagnostic d;
    d.message = "m";
    d.source = NamedSource{"s", "alpha beta gamma"};
    d.labels.push_back({std::string("second"), {6, 4}});
    d.labels.push_back({std::string("first"), {0, 5}});
    d.labels.push_back({std::nullopt, {11, 5}});
    // The label drawn higher hangs above, while a bar under alpha keeps the other label's line
    // open; the unnamed gamma span gets an underline with no ┬ and no text.
    EXPECT_EQ(render(d, false),
              "error: m\n"
              "  ╭─ s\n"
              "  │\n"
              "  │ alpha beta gamma\n"
              "  │ ┬──── ┬─── ─────\n"
              "  │ │     ╰─ second\n"
              "  │ ╰─ first\n"
              "  ╰─\n");
}

TEST(Render, MultiLineSourcesAreNumberedAndShowOnlyLabelledLines) {
    Diagnostic d;
    d.message = "m";
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
    d.source = NamedSource{"s", text};
    const size_t at = text.find("line10");
    // Offset at + 4 skips "line"; the 8 bytes are "10", the newline and "line1", so the underline
    // is split over two lines and the text goes on the last one.
    d.labels.push_back({std::string("spans two lines"), {at + 4, 8}});  // "10\nline1"
    // Only the two touched lines are shown, and the gutter widens to fit their two-digit numbers.
    EXPECT_EQ(render(d, false),
              "error: m\n"
              "    ╭─ s\n"
              "    │\n"
              " 10 │ line10\n"
              "    │     ──\n"
              " 11 │ line11\n"
              "    │ ───── spans two lines\n"
              "    ╰─\n");
}

TEST(Render, SpansOutsideTheTextAreClampedAndEmptyTextsRender) {
    Diagnostic d;
    d.message = "m";
    d.source = NamedSource{"s", "abc"};
    // A length of SIZE_MAX would overflow offset + length; both labels must still be rendered
    // rather than dropped.
    d.labels.push_back({std::string("far"), {1000, SIZE_MAX}});
    d.labels.push_back({std::string("long"), {1, SIZE_MAX}});
    const std::string out = render(d, false);
    EXPECT_NE(out.find("far"), std::string::npos);
    EXPECT_NE(out.find("long"), std::string::npos);
    d.source = NamedSource{"empty", ""};
    d.labels = {{std::string("nothing"), {0, 0}}};
    // An empty text still gives a blank source line, and a zero-length span still draws one ─.
    EXPECT_EQ(render(d, false), "error: m\n  ╭─ empty\n  │\n  │\n  │ ─ nothing\n  ╰─\n");
}

}  // namespace
