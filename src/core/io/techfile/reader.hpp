#pragma once
// Loads a Cadence Virtuoso technology file (.tf): tokenize, parse, build.
#include <expected>
#include <filesystem>
#include <string_view>

#include "io/interrupt.hpp"
#include "io/io_error.hpp"
#include "tech/technology.hpp"

namespace qel::io::techfile {

// Files larger than this are refused unread: real technology files are a few
// megabytes, and the limit keeps a device path such as /dev/zero from
// exhausting memory.
inline constexpr std::uintmax_t kMaxTechFileBytes = 256u * 1024u * 1024u;

class TechFileReader {
public:
    // Reads the whole file as UTF-8 text (a leading byte-order mark is
    // dropped), builds the technology and names it after the file stem.
    // Only a regular file is read (anything else is refused before a byte
    // is read, a FIFO included). The interrupt is asked while reading and
    // tokenizing; a stop fails with the reason "interrupted".
    // Errors: TechFileRead "<path>: <reason>", TechFileParse, InvalidTechFileEntry.
    static std::expected<tech::Technology, IoError> read_file(const std::filesystem::path& path,
                                                                 Interrupt interrupt = {});

    // The same from text; the technology keeps an empty name.
    static std::expected<tech::Technology, IoError> parse_str(std::string_view text, Interrupt interrupt = {});
};

// The entry point for scripts: TechFileReader::read_file.
inline std::expected<tech::Technology, IoError> load_tech_file(const std::filesystem::path& path,
                                                                  Interrupt interrupt = {}) {
    return TechFileReader::read_file(path, interrupt);
}

}  // namespace qel::io::techfile
