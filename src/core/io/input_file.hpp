#pragma once
// Reading a whole input file into memory, safely: only regular files are
// read (a directory, a FIFO or a device such as /dev/zero is refused at
// once, and opening never blocks), the size is capped before anything is
// allocated, and the read goes in chunks that answer an Interrupt.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "io/interrupt.hpp"

namespace qel::io {

struct InputFileError {
    // Name: the path itself is unusable; Interrupted: the Interrupt said stop.
    enum class Stage { Name, Open, Read, Interrupted };
    Stage stage = Stage::Open;
    std::string reason;  // "No such file or directory", "not a regular file", ...
};

// The whole content of the regular file at path (raw file-system bytes).
// Fails when the file is larger than max_bytes, also when it grows past
// that while being read.
std::expected<std::vector<std::uint8_t>, InputFileError> read_input_file(const std::string& path, std::uintmax_t max_bytes,
                                                           Interrupt interrupt = {});

}  // namespace qel::io
