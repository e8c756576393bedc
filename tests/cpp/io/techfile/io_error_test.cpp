// IoError: the display text of each variant and its code.
#include <gtest/gtest.h>

#include "io/io_error.hpp"

namespace qel::io {
namespace {

// Each case pairs one variant with the text message() must give (a fixed prefix per variant, then
// the variant's own string), its code string, and the tag() expected for it: 0 to 5 in the order
// the table lists them.
TEST(IoError, MessagesAndCodes) {
    struct Case {
        IoError error;
        const char* message;
        const char* code;
        std::size_t tag;
    };
    const Case cases[] = {
        {GdsRead{"Failed to load GDS file: eof"}, "GDS read failed: Failed to load GDS file: eof", "io::gds_read", 0},
        {GdsWrite{"Failed to save GDS file: x"}, "GDS write failed: Failed to save GDS file: x", "io::gds_write", 1},
        {GdsConversion{"Referenced CellId Id(7) not found in library"},
         "GDS conversion error: Referenced CellId Id(7) not found in library", "io::gds_conversion", 2},
        {TechFileRead{"/tmp/x.tf: No such file or directory"},
         "tech file read failed: /tmp/x.tf: No such file or directory", "io::tech_file_read", 3},
        {TechFileParse{"expected number in techLayers number, got OpenParen", 12},
         "tech file parse error at line 12: expected number in techLayers number, got OpenParen",
         "io::tech_file_parse", 4},
        {InvalidTechFileEntry{"unknown layer 'M9' referenced in rule"},
         "invalid tech file entry: unknown layer 'M9' referenced in rule", "io::invalid_tech_file_entry", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.tag(), c.tag);
        // None of the six variants offers help text.
        EXPECT_FALSE(c.error.help().has_value());
    }
    // TechFileParse also carries a line, 12 in the table, which its message puts after "at line";
    // is<> and get_if<> reach that field directly.
    EXPECT_TRUE(IoError(TechFileParse{"m", 3}).is<TechFileParse>());
    EXPECT_EQ(IoError(TechFileParse{"m", 3}).get_if<TechFileParse>()->line, 3u);
}

}  // namespace
}  // namespace qel::io
