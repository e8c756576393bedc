// No input makes the loader crash, hang or read out of bounds: truncated and
// randomly mutated copies of real technology files must each give either a
// technology or one of the loader's errors, with a sane line number.
// The loop is seeded and bounded; QEL_FUZZ_SEED and QEL_FUZZ_ITERATIONS
// override the defaults (run longer under a sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "io/techfile/reader.hpp"
#include "mutation.hpp"

namespace qel::io::techfile {
namespace {

// Checks one outcome; returns a description of what is wrong, empty when fine.
std::string check_outcome(std::string_view input, const std::expected<tech::Technology, IoError>& r) {
    if (r) {
        const tech::Technology& t = *r;
        std::set<std::string> names;
        for (const auto& e : t.rules()) {
            if (!names.insert(e.rule.name).second) return "duplicate rule name " + e.rule.name;
            if (t.get_layer_def(e.rule.scope.layer()) == nullptr) return "rule on undefined layer: " + e.rule.name;
            if (auto o = e.rule.scope.other(); o && t.get_layer_def(*o) == nullptr)
                return "rule on undefined other layer: " + e.rule.name;
        }
        return {};
    }
    const IoError& err = r.error();
    const std::string msg = err.message();
    if (const auto* p = err.get_if<TechFileParse>()) {
        const auto lines = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n')) + 1;
        if (p->line > lines) return "line " + std::to_string(p->line) + " beyond " + std::to_string(lines);
        if (p->message.empty()) return "empty parse message";
        if (!msg.starts_with("tech file parse error at line ")) return "bad text: " + msg;
        return {};
    }
    if (err.is<InvalidTechFileEntry>()) {
        if (!msg.starts_with("invalid tech file entry: ")) return "bad text: " + msg;
        return {};
    }
    return "unexpected error kind: " + msg;
}

TEST(Robustness, TruncatedCopiesOfRealFiles) {
    for (const auto& [name, text] : corpus()) {
        // Evenly spread cut points plus the very ends.
        const std::size_t steps = 150;
        for (std::size_t i = 0; i <= steps; ++i) {
            const std::size_t cut = text.size() * i / steps;
            const std::string_view prefix(text.data(), cut);
            auto r = TechFileReader::parse_str(prefix);
            const std::string problem = check_outcome(prefix, r);
            ASSERT_TRUE(problem.empty()) << name << " cut at " << cut << ": " << problem;
        }
    }
}

TEST(Robustness, SeededRandomMutations) {
    const std::uint64_t seed = env_number("QEL_FUZZ_SEED", 20240611);
    const std::uint64_t iterations = env_number("QEL_FUZZ_ITERATIONS", 1500);
    const auto files = corpus();
    ASSERT_FALSE(files.empty());
    std::mt19937_64 rng(seed);
    std::size_t loaded = 0, failed = 0;
    for (std::uint64_t i = 0; i < iterations; ++i) {
        const auto& [name, text] = files[i % files.size()];
        const std::string input = mutate(text, rng, kFragments);
        auto r = TechFileReader::parse_str(input);
        (r ? loaded : failed)++;
        const std::string problem = check_outcome(input, r);
        ASSERT_TRUE(problem.empty()) << "seed " << seed << " iteration " << i << " (" << name << "): " << problem;
    }
    // Both outcomes occur, so the loop exercises more than the first byte.
    EXPECT_GT(loaded, 0u);
    EXPECT_GT(failed, 0u);
}

// Inputs built to stress the depth and length limits rather than by chance.
// Extreme shapes of input, each with its one right outcome: an empty
// technology where nothing is read, or the exact error. Deep nesting and
// long runs must neither recurse nor take quadratic time.
TEST(Robustness, PathologicalShapes) {
    struct Case {
        std::string input;
        std::string error;  // empty: loads, with no layers and no rules
    };
    const Case cases[] = {
        {std::string(1 << 20, '('), ""},                            // not words: passed over
        {"controls(" + std::string(1 << 18, ')'), ""},               // an empty section, then stray ')'
        {"layerDefinitions( techDisplays(" + std::string(100000, '(') + std::string(100000, ')') + ") )", ""},
        {std::string(100000, ';'), ""},                             // one comment
        {"\"" + std::string(100000, 'x'), "tech file parse error at line 1: unterminated string literal"},
        {std::string(200000, 'a'), "tech file parse error at line 0: unexpected end of file in " + std::string(200000, 'a')},
        {"physicalRules( spacingRules(" + std::string(50000, '(') + " ) )",
         "tech file parse error at line 1: expected word/identifier in DRC rule name, got OpenParen"},
        {"layerDefinitions( techDisplays(" + std::string(100000, '('),
         "tech file parse error at line 0: unterminated section (unmatched '(')"},
    };
    for (const Case& c : cases) {
        auto r = TechFileReader::parse_str(c.input);
        if (c.error.empty()) {
            ASSERT_TRUE(r.has_value()) << c.input.substr(0, 40) << ": " << r.error().message();
            EXPECT_EQ(r->layer_count(), 0u) << c.input.substr(0, 40);
            EXPECT_TRUE(r->rules().empty()) << c.input.substr(0, 40);
        } else {
            ASSERT_FALSE(r.has_value()) << c.input.substr(0, 40);
            EXPECT_EQ(r.error().message(), c.error) << c.input.substr(0, 40);
        }
    }
}

}  // namespace
}  // namespace qel::io::techfile
