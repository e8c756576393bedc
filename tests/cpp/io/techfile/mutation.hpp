#pragma once
// Inputs for the robustness tests of the technology-file readers: the real
// files (and the project's example) and seeded random edits of them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_paths.hpp"

namespace qel::io::techfile {

inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::strtoull(v, nullptr, 10);
}

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The real files when present, and the project's own example always.
inline std::vector<std::pair<std::string, std::string>> corpus() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::filesystem::path dir = qel::testing::techfile_dir();
    if (std::filesystem::is_directory(dir)) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".tf") files.push_back(e.path());
        std::sort(files.begin(), files.end());  // fixed order keeps a seed reproducible
        for (const auto& f : files) out.emplace_back(f.filename().string(), read_bytes(f));
    }
    const std::filesystem::path demo = qel::testing::repo_root() / "examples" / "tech" / "demo.tf";
    out.emplace_back("demo.tf", read_bytes(demo));
    return out;
}

// Pieces of technology-file syntax, odd numbers and odd bytes.
inline constexpr std::string_view kFragments[] = {
    "(", ")", "((((", "))))", "\"", ";", "; c\n", "'", "'and ", "-", ".", "e", "1e", "-.", "1.2.3",
    "1e999", "-1e999", "99999999999999999999", "\n", "\t", " ", "nil", "t", "0.0005", "-3", "65537",
    "controls(", "techParams(", "layerDefinitions(", "techLayers(", "layerRules(", "viaLayers(",
    "streamLayers(", "layerFunctions(", "physicalRules(", "spacingRules(", "orderedSpacingRules(",
    "mfgGridResolution(", "electricalRules(", "characterizationRules(", "( minWidth \"M1\" 0.1 )",
    "( minEnclosure \"a\" \"b\" 0.05 )", "( mfgGrid 0.001 )", "( M1 31 M1 )", "( (\"M1\" \"pin\") 1 0 t )",
    "\xE2\x80\x9C", "\xC3\xA9", "\xFF", "\xE2\x82", "\xF0\x9F\x98\x80", std::string_view("\0", 1),
};

// Applies one to four random edits: truncation, byte flips, inserted
// fragments (from `fragments`), deleted and duplicated ranges, random bytes.
inline std::string mutate(std::string s, std::mt19937_64& rng, std::span<const std::string_view> fragments) {
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::size_t(rng() % n); };
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < count; ++k) {
        switch (rng() % 6) {
            case 0:  // truncate anywhere, UTF-8 sequences included
                s.resize(pick(s.size() + 1));
                break;
            case 1:  // flip one byte
                if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1 + rng() % 255);
                break;
            case 2: {  // insert a fragment
                const auto& f = fragments[pick(fragments.size())];
                s.insert(pick(s.size() + 1), f);
                break;
            }
            case 3: {  // delete a range
                const std::size_t at = pick(s.size() + 1);
                s.erase(at, pick(64));
                break;
            }
            case 4: {  // duplicate a range elsewhere
                const std::size_t at = pick(s.size() + 1);
                const std::string chunk = s.substr(at, pick(256));
                s.insert(pick(s.size() + 1), chunk);
                break;
            }
            default:  // random bytes
                for (std::size_t n = 1 + pick(8); n > 0; --n)
                    s.insert(pick(s.size() + 1), 1, static_cast<char>(rng() & 0xFF));
        }
    }
    return s;
}

}  // namespace qel::io::techfile
