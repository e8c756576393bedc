#pragma once
// What read_gds_file and write_gds_file share with the package's versions
// that show progress (ext/gds_files.cpp).
#include <string>

#include "bind/bind.hpp"
#include "io/gds/gds_reader.hpp"

namespace qel::python {

// OSError with the reader's or writer's whole text.
[[noreturn]] void raise_gds_os_error(const std::string& text);
// (Library, scale), as read_gds_file returns it.
bind::Ref gds_read_result(io::gds::GdsReadResult&& read);

}  // namespace qel::python
