#pragma once
// load_technology: a technology file read as production tools read it (OA
// constraint groups, controls, stream layer maps, user units), with the rules
// read the foundry's way (tech::RuleReading::Foundry). load_tech_file stays
// the reading of the file format's classic sections.
//
// Every error names the file, the line and the column it is about
// ("<path>:<line>:<column>: <what>"): syntax errors are TechFileParse (line
// given twice: the variant's own and the location's), what the build cannot
// accept InvalidTechFileEntry, file system failures TechFileRead. Nothing is
// returned half-loaded.
#include <filesystem>
#include <expected>
#include <optional>

#include "io/interrupt.hpp"
#include "io/io_error.hpp"
#include "io/techfile/loader_build.hpp"
#include "tech/technology.hpp"

namespace qel::io::techfile {

// Reads the file at `path` (named after its stem, as load_tech_file does)
// and, when `layer_map` is given, the stream layer map there.
std::expected<tech::Technology, IoError> load_technology(const std::filesystem::path& path,
                                                         const std::optional<std::filesystem::path>& layer_map,
                                                         const LoadOptions& options, Interrupt interrupt = {});

// The same from texts; `source` and `map_source` name them in errors.
std::expected<tech::Technology, IoError> load_technology_text(std::string_view text, std::string_view source,
                                                              const std::optional<std::string_view>& layer_map_text,
                                                              std::string_view map_source, const LoadOptions& options,
                                                              Interrupt interrupt = {});

}  // namespace qel::io::techfile
