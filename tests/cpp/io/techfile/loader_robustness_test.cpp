// No input makes load_technology crash, hang or read out of bounds:
// truncated and randomly mutated copies of the real files (and of a layer
// map) each give a technology whose rules stand on its layers, or one of the
// loader's errors with a location inside the text. Seeded and bounded like
// robustness_test.cpp (QEL_FUZZ_SEED, QEL_FUZZ_ITERATIONS).
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "io/techfile/technology_loader.hpp"
#include "mutation.hpp"

namespace qel::io::techfile {
namespace {

// Pieces handed to mutate for the tech files: unbalanced parentheses and quotes, numbers that are
// negative, overflow or fall below one DBU, bytes that are not text, and the openers and entries
// of each section the loader reads, so mutated input reaches constraint groups, controls and layer
// sections instead of failing at the first token.
constexpr std::string_view kLoaderFragments[] = {
    "(", ")", "\"", ";", "'sameNet ", "nil", "0.0005", "-3", "1e999", "\n", "\xFF", std::string_view("\0", 1),
    "constraintGroups(", "( \"foundry\" nil", "( foundry ", "spacings(", "orderedSpacings(", "spacingTables(",
    "( minWidth \"M1\" 0.1 )", "( minExtensionDistance \"a\" \"b\" 5 )", "( minArea M1 0.02 )",
    "controls(", "viewTypeUnits(", "( maskLayout \"micron\" 2000 )", "( maskLayout \"micron\" 0 )",
    "mfgGridResolution(", "( 0.0025 )", "techParams(", "( mfgGrid 0.005 )", "streamLayers(",
    "( (\"M1\" \"drawing\") 7 3 t )", "techLayers(", "( M1 31 M1 )",
};

// Two entries for metal1, drawing and pin, plus a comment line; every load gets this map unless
// the map itself is mutated.
const std::string kMap = "metal1 drawing 11 0\nvia1 drawing 12 0\nmetal2 drawing 13 0\nmetal1 pin 11 2\n# x\n";

// Empty when the outcome is one the loader may give.
std::string check_outcome(std::string_view input, std::string_view map, const std::expected<tech::Technology, IoError>& r) {
    // A loaded technology must have unique rule names, only rules whose layer and other layer
    // (when present) are defined, and a summary.
    if (r) {
        std::set<std::string> names;
        for (const auto& e : r->rules()) {
            if (!names.insert(e.rule.name).second) return "duplicate rule name " + e.rule.name;
            if (r->get_layer_def(e.rule.scope.layer()) == nullptr) return "rule on undefined layer: " + e.rule.name;
            if (auto o = e.rule.scope.other(); o && r->get_layer_def(*o) == nullptr)
                return "rule on undefined other layer: " + e.rule.name;
        }
        return r->load_summary() == nullptr ? "no summary" : "";
    }
    // A failure must be located: group 2 is the parse error's own line number, group 3 the file,
    // group 4 the line in that file.
    static const std::regex located(R"(^(tech file parse error at line (\d+)|invalid tech file entry): (t\.tf|t\.map):(\d+):(\d+): [\s\S]+)");
    const std::string msg = r.error().message();
    std::smatch m;
    if (!std::regex_match(msg, m, located)) return "not located: " + msg;
    const std::string_view text = m[3] == "t.tf" ? input : map;
    // Lines are line feeds plus one, so "a\nb\n" has 3, and an error just past the final line feed
    // stays in range.
    const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::uint64_t line = std::stoull(m[4]);
    if (line == 0 || line > lines) return "line beyond the text: " + msg;
    if (m[2].matched && std::stoull(m[2]) != line) return "two lines: " + msg;
    return {};
}

TEST(LoaderRobustness, TruncatedCopiesOfRealFiles) {
    for (const auto& [name, text] : corpus()) {
        for (std::size_t i = 0; i <= 100; ++i) {
            // Cuts at 0%, 1%, … 100% of the bytes, so the last pass loads the whole file and the
            // others end mid-token or inside open sections.
            const std::string_view prefix(text.data(), text.size() * i / 100);
            auto r = load_technology_text(prefix, "t.tf", kMap, "t.map", {});
            const std::string problem = check_outcome(prefix, kMap, r);
            ASSERT_TRUE(problem.empty()) << name << " cut at " << prefix.size() << ": " << problem;
        }
    }
}

TEST(LoaderRobustness, SeededRandomMutationsOfFilesAndMaps) {
    const std::uint64_t seed = env_number("QEL_FUZZ_SEED", 20261214);
    const std::uint64_t iterations = env_number("QEL_FUZZ_ITERATIONS", 1500);
    const auto files = corpus();
    std::mt19937_64 rng(seed);
    std::size_t loaded = 0, failed = 0;
    for (std::uint64_t i = 0; i < iterations; ++i) {
        const auto& [name, text] = files[i % files.size()];
        const std::string input = mutate(text, rng, kLoaderFragments);
        // Every fifth iteration mutates the map with the generic fragments; user unit and database
        // unit alternate on periods 3 and 2, so all four option pairs recur every 6 iterations.
        const std::string map = i % 5 == 0 ? mutate(kMap, rng, kFragments) : kMap;
        const LoadOptions options{i % 3 == 0 ? 0.2 : 1.0, i % 2 == 0 ? std::optional<std::uint32_t>(2000) : std::nullopt};
        auto r = load_technology_text(input, "t.tf", map, "t.map", options);
        (r ? loaded : failed)++;
        const std::string problem = check_outcome(input, map, r);
        ASSERT_TRUE(problem.empty()) << "seed " << seed << " iteration " << i << " (" << name << "): " << problem;
    }
    // Both outcomes must occur, otherwise the mutations never reach one of the two paths.
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace qel::io::techfile
