// libFuzzer target: technology-file text -> tokens -> records -> Technology,
// and the technology's summary report of whatever was built.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/techfile/reader.hpp"
#include "tech/technology.hpp"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tech = io::techfile::TechFileReader::parse_str(text);
    if (!tech) return 0;
    return tech->summary().empty() ? 1 : 0;
}
