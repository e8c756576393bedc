#pragma once
// Writing an output file so that nothing is lost: the bytes go to a new
// temporary file in the target's folder, which is flushed to disk and then
// renamed over the target in one step. A failure part-way (disk full, a
// file-size limit, an interruption) removes the temporary file and leaves
// whatever stood at the path untouched.
//
// A target that exists must be a regular file (or a symbolic link to one,
// which is then replaced where it points); the new file keeps its
// permission bits. A new file gets 0666 less the process umask, as fopen
// would give it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "io/interrupt.hpp"

namespace qel::io {

struct OutputFileError {
    // Name: the path itself is unusable; Interrupted: the Interrupt said stop.
    enum class Stage { Name, Create, Write, Interrupted };
    Stage stage = Stage::Create;
    std::string reason;
};

std::expected<void, OutputFileError> replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                                  Interrupt interrupt = {});

}  // namespace qel::io
