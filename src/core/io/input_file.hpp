#pragma once
// Reading a whole input file into memory, safely: only regular files are
// read (a directory, a FIFO or a device such as /dev/zero is refused at
// once, and opening never blocks), the size is capped before anything is
// allocated, and the read goes in chunks that answer an Interrupt.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "io/interrupt.hpp"

namespace qel::io {

// Allocates like std::allocator but leaves new elements of trivial types
// uninitialised: a file buffer is filled by read() right away, so zeroing
// it first (64 MB for a large layout) is wasted work.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A whole file's bytes.
using FileBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

struct InputFileError {
    // Name: the path itself is unusable; Interrupted: the Interrupt said stop.
    enum class Stage { Name, Open, Read, Interrupted };
    Stage stage = Stage::Open;
    std::string reason;  // "No such file or directory", "not a regular file", ...
};

// The whole content of the regular file at path (raw file-system bytes).
// Fails when the file is larger than max_bytes, also when it grows past
// that while being read.
std::expected<FileBytes, InputFileError> read_input_file(const std::string& path, std::uintmax_t max_bytes,
                                                           Interrupt interrupt = {});

}  // namespace qel::io
