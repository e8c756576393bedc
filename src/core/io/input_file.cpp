#include "io/input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qel::io {
namespace {

using Stage = InputFileError::Stage;

std::unexpected<InputFileError> fail(Stage stage, std::string reason) {
    return std::unexpected(InputFileError{stage, std::move(reason)});
}
std::string system_text(int err) { return std::generic_category().message(err); }

// Closes the descriptor on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Between two looks at the Interrupt; a disk reads this in well under a second.
constexpr std::size_t kChunk = std::size_t{16} << 20;

// Asks for transparent huge pages over the whole 2 MB pages of a large
// buffer that is not touched yet: read() then faults its memory in a few
// hundred times instead of once per 4 KB page. Only advice: where the
// system has none to give, nothing changes.
void advise_huge_pages(FileBytes& data) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (data.size() < 4 * kHuge) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data.data());
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + data.size()) & ~(kHuge - 1);
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

std::expected<FileBytes, InputFileError> read_input_file(const std::string& path, std::uintmax_t max_bytes,
                                                           Interrupt interrupt) {
    // The system call would stop at a NUL and open a different file.
    if (path.find('\0') != std::string::npos) return fail(Stage::Name, "path contains a NUL byte");
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait
    // forever; the descriptor is refused below before anything is read.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return fail(Stage::Open, system_text(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return fail(Stage::Open, system_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(Stage::Read, system_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(Stage::Open, "not a regular file");
    const auto too_large = [&] { return fail(Stage::Read, fmt::format("file is larger than {} bytes", max_bytes)); };
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();
    interrupt.set_total(static_cast<std::size_t>(st.st_size));

    FileBytes data;
    // One byte more than the size shows at once whether the file grew.
    std::size_t used = 0;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    advise_huge_pages(data);
    for (;;) {
        if (interrupt.requested()) return fail(Stage::Interrupted, kInterruptedText);
        if (used == data.size()) {
            if (data.size() > max_bytes) return too_large();
            data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(max_bytes + 1, 2 * data.size())));
            advise_huge_pages(data);
        }
        const std::size_t want = std::min(kChunk, data.size() - used);
        const ssize_t n = ::read(file.fd, data.data() + used, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Stage::Read, system_text(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > max_bytes) return too_large();
    data.resize(used);
    return data;
}

}  // namespace qel::io
