// libFuzzer target: load_technology from text. The first byte picks the
// options (user unit, database unit); the input after the first NUL byte,
// when there is one, is a layer map.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "io/techfile/technology_loader.hpp"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::optional<std::string_view> map;
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        map = text.substr(nul + 1);
        text = text.substr(0, nul);
    }
    const io::techfile::LoadOptions options{(choice & 1) ? 0.2 : 1.0,
                                            (choice & 2) ? std::optional<std::uint32_t>(2000) : std::nullopt};
    auto tech = io::techfile::load_technology_text(text, "fuzz.tf", map, "fuzz.map", options);
    if (!tech) return 0;
    return tech->load_summary() == nullptr ? 1 : 0;
}
