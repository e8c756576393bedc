#include "io/techfile/reader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "io/techfile/build.hpp"
#include "io/techfile/parser.hpp"
#include "io/techfile/tokenizer.hpp"
#include "util/unicode.hpp"

namespace qel::io::techfile {
namespace {

bool valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const util::Utf8Char ch = util::decode_utf8(text, pos);
        if (!ch.valid) return false;
        pos += ch.length;
    }
    return true;
}

// Closes the descriptor on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
    auto sys = [](int err) { return std::generic_category().message(err); };
    // The system call would stop at a NUL and open a different file.
    if (path.native().find('\0') != std::string::npos) return std::unexpected("path contains a NUL byte");
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(sys(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::unexpected(sys(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(sys(EISDIR));
    std::string data;
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= kMaxTechFileBytes)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(sys(errno));
        }
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > kMaxTechFileBytes)
            return std::unexpected(fmt::format("file is larger than {} bytes", kMaxTechFileBytes));
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

}  // namespace

std::expected<tech::Technology, IoError> TechFileReader::parse_str(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(TechFileParse{std::move(tokens.error().message), tokens.error().line});
    auto dto = parse(*tokens);
    if (!dto) return std::unexpected(TechFileParse{std::move(dto.error().message), dto.error().line});
    return into_technology(std::move(*dto));
}

std::expected<tech::Technology, IoError> TechFileReader::read_file(const std::filesystem::path& path) {
    auto data = read_all(path);
    if (!data) return std::unexpected(TechFileRead{fmt::format("{}: {}", path.string(), data.error())});
    std::string_view text = *data;
    if (!valid_utf8(text))
        return std::unexpected(TechFileRead{fmt::format("{}: stream did not contain valid UTF-8", path.string())});
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto tech = parse_str(text);
    if (!tech) return tech;
    if (tech->name().empty()) {
        const std::string stem = path.stem().string();
        if (!stem.empty() && valid_utf8(stem)) tech->set_name(stem);
    }
    return tech;
}

}  // namespace qel::io::techfile
