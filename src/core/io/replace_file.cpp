#include "io/replace_file.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qel::io {
namespace {

using Stage = OutputFileError::Stage;

std::unexpected<OutputFileError> fail(Stage stage, std::string reason) {
    return std::unexpected(OutputFileError{stage, std::move(reason)});
}
std::string system_text(int err) { return std::generic_category().message(err); }

constexpr std::size_t kChunk = std::size_t{16} << 20;

// Where the bytes finally go: the path itself, or for a symbolic link the
// file it leads to (writing through the link, as opening the path would).
std::string final_target(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;  // a dangling link is replaced itself
}

// A name in the target's folder that no other writer uses: the target's
// name (shortened so the whole stays within NAME_MAX), the process id, the
// clock and the attempt; O_EXCL decides in the end.
std::string temporary_name(const std::string& target, unsigned attempt) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > 200) base.resize(200);
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return fmt::format(".{}.{}-{}{:09}-{}.tmp", base, ::getpid(), now.tv_sec, now.tv_nsec, attempt).insert(0, folder);
}

}  // namespace

std::expected<void, OutputFileError> replace_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                                  Interrupt interrupt) {
    // The system call would stop at a NUL and create a different file.
    if (path.find('\0') != std::string::npos) return fail(Stage::Name, "path contains a NUL byte");
    if (path.empty()) return fail(Stage::Create, system_text(ENOENT));
    const std::string target = final_target(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return fail(Stage::Create, system_text(EISDIR));
    if (exists && !S_ISREG(existing.st_mode)) return fail(Stage::Create, "not a regular file");

    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporary_name(target, attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return fail(Stage::Create, system_text(errno));
    }
    if (fd < 0) return fail(Stage::Create, system_text(EEXIST));

    // From here on every failure removes the temporary file.
    auto abandon = [&](Stage stage, std::string reason) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(stage, std::move(reason));
    };
    if (exists) (void)::fchmod(fd, existing.st_mode & 07777);

    std::size_t done = 0;
    while (done < bytes.size()) {
        if (interrupt.requested()) return abandon(Stage::Interrupted, kInterruptedText);
        const std::size_t want = std::min(kChunk, bytes.size() - done);
        const ssize_t n = ::write(fd, bytes.data() + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(Stage::Write, system_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    // On disk before the rename, or a crash could leave an empty file
    // where the old one was.
    if (::fsync(fd) != 0 && errno != EINVAL) return abandon(Stage::Write, system_text(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(Stage::Write, system_text(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(Stage::Write, system_text(errno));
    return {};
}

}  // namespace qel::io
