/*
 * Turns an IoError into display text and a stable diagnostic code. message() visits the held
 * variant with one formatter per alternative, and code() indexes a fixed table by the variant's
 * index, so both follow the alternative order of IoError::Variant.
 */
#include "io/io_error.hpp"

#include <fmt/format.h>

#include "util/overload.hpp"

namespace qel::io {

std::string IoError::message() const {
    return std::visit(
        util::Overload{
            [](const GdsRead& e) { return fmt::format("GDS read failed: {}", e.text); },
            [](const GdsWrite& e) { return fmt::format("GDS write failed: {}", e.text); },
            [](const GdsConversion& e) { return fmt::format("GDS conversion error: {}", e.text); },
            [](const TechFileRead& e) { return fmt::format("tech file read failed: {}", e.text); },
            [](const TechFileParse& e) {
                return fmt::format("tech file parse error at line {}: {}", e.line, e.message);
            },
            [](const InvalidTechFileEntry& e) {
                return fmt::format("invalid tech file entry: {}", e.text);
            },
        },
        value_);
}

std::string_view IoError::code() const {
    static constexpr std::string_view codes[] = {
        "io::gds_read",       "io::gds_write",       "io::gds_conversion",
        "io::tech_file_read", "io::tech_file_parse", "io::invalid_tech_file_entry",
    };
    // The table's entries must stay in the variant's alternative order; index 4, TechFileParse,
    // gives "io::tech_file_parse". Adding an alternative needs a new entry here, or the lookup
    // runs past the table.
    return codes[value_.index()];
}

}  // namespace qel::io
