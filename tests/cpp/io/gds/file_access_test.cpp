// Reading input files and replacing output files safely: only regular files
// are read (at once, never blocking), reads are capped and interruptible,
// and a write that fails part-way leaves the old file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "io/input_file.hpp"
#include "io/replace_file.hpp"

namespace qel::io {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh, empty folder per test.
fs::path fresh_dir(const char* name) {
    // The folder sits under gtest's TempDir and is removed before being made again, so files left
    // by an earlier run cannot match the entries() checks.
    const fs::path dir = fs::path(::testing::TempDir()) / "qel_file_access" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes the text as raw bytes; the unnamed stream is closed at the end of the statement, so the
// file is complete before the next line reads it.
void put(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }
std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as bytes; if the file cannot be opened the stream fails and the result
    // is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    // directory_iterator gives no defined order, so the names are sorted before being compared
    // with a fixed list.
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// An Interrupt callback that asks to stop the first time it is asked, whatever its argument.
bool always(void*) { return true; }
// Says stop on its n-th question.
bool on_call(void* n) { return --*static_cast<int*>(n) == 0; }

TEST(ReadInputFile, OnlyRegularFilesAreReadAndOpeningNeverBlocks) {
    const fs::path dir = fresh_dir("kinds");
    const fs::path fifo = dir / "pipe";
    // Nothing ever opens this FIFO for writing, so a plain open for reading would wait forever;
    // getting an Open-stage error back shows the kind check does not block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        InputFileError::Stage stage;
        const char* reason;
    };
    // Each case gives the stage at which reading must fail and the exact reason text. The
    // directory gets past Open and fails at Read with the system's message, and a NUL inside the
    // path is caught at the Name stage.
    const Case cases[] = {
        {fifo.string(), InputFileError::Stage::Open, "not a regular file"},  // no writer: would block
        {"/dev/zero", InputFileError::Stage::Open, "not a regular file"},    // endless
        {dir.string(), InputFileError::Stage::Read, "Is a directory"},
        {(dir / "missing").string(), InputFileError::Stage::Open, "No such file or directory"},
        {std::string("a\0b", 3), InputFileError::Stage::Name, "path contains a NUL byte"},
    };
    for (const Case& c : cases) {
        // The 1 MiB cap is far above anything here, so every failure comes from the path and not
        // from the size.
        auto r = read_input_file(c.path, 1 << 20);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error().stage, c.stage) << c.path;
        EXPECT_EQ(r.error().reason, c.reason) << c.path;
    }
}

TEST(ReadInputFile, SizeCapAndInterrupt) {
    const fs::path dir = fresh_dir("cap");
    put(dir / "ten", "0123456789");
    // The cap is inclusive: a 10-byte file with cap 10 is read whole, and cap 9 fails with a
    // reason that names the cap.
    auto exact = read_input_file((dir / "ten").string(), 10);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(Bytes(exact->begin(), exact->end()), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    auto over = read_input_file((dir / "ten").string(), 9);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().reason, "file is larger than 9 bytes");

    // A callback that always says stop turns even a small, in-cap read into an Interrupted error,
    // so the interrupt is asked at least once per read.
    auto stopped = read_input_file((dir / "ten").string(), 10, Interrupt(&always, nullptr));
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().stage, InputFileError::Stage::Interrupted);
}

TEST(ReplaceFile, NewFileGetsTheContentAndNoTemporaryStays) {
    const fs::path dir = fresh_dir("new");
    const Bytes bytes = {1, 2, 3};
    ASSERT_TRUE(replace_file((dir / "out.gds").string(), bytes).has_value());
    EXPECT_EQ(get(dir / "out.gds"), std::string("\x01\x02\x03"));
    // Only the target is left, so any temporary file used for the write is gone after success.
    EXPECT_EQ(entries(dir), std::vector<std::string>{"out.gds"});
    // 0666 less the umask, as fopen gives it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, so it is set to 0 and restored at once. With umask 022
    // the expected mode is 0666 & ~022 = 0644.
    EXPECT_EQ(fs::status(dir / "out.gds").permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST(ReplaceFile, FailurePartWayKeepsTheOldFile) {
    const fs::path dir = fresh_dir("keep");
    put(dir / "out.gds", "old content");
    const Bytes big(40u << 20, 7);  // three chunks: the interrupt is asked between them
    // With n = 1, 2 and 3, on_call says stop at the first, second or third check, so the write is
    // cut at each point where it can be interrupted. Every time, the old text and the single entry
    // must remain.
    for (int n : {1, 2, 3}) {
        int calls = n;
        auto r = replace_file((dir / "out.gds").string(), big, Interrupt(&on_call, &calls));
        ASSERT_FALSE(r.has_value()) << n;
        EXPECT_EQ(r.error().stage, OutputFileError::Stage::Interrupted);
        EXPECT_EQ(get(dir / "out.gds"), "old content") << n;
        EXPECT_EQ(entries(dir), std::vector<std::string>{"out.gds"}) << n;
    }
}

TEST(ReplaceFile, KeepsPermissionsAndWritesThroughSymbolicLinks) {
    const fs::path dir = fresh_dir("links");
    put(dir / "real.gds", "old");
    // 0640 differs from the 0666-less-umask mode a new file would get, so finding it afterwards
    // shows the mode was carried over from the old file.
    fs::permissions(dir / "real.gds", static_cast<fs::perms>(0640));
    // The link target is relative, so it resolves inside the test folder.
    fs::create_symlink("real.gds", dir / "link.gds");
    const Bytes bytes = {'n', 'e', 'w'};
    ASSERT_TRUE(replace_file((dir / "link.gds").string(), bytes).has_value());
    // The link is still a link and the new bytes are in real.gds, so the replacement happens at
    // the link's target and the link is not swapped for a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / "link.gds"));
    EXPECT_EQ(get(dir / "real.gds"), "new");
    EXPECT_EQ(fs::status(dir / "real.gds").permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"link.gds", "real.gds"}));
}

TEST(ReplaceFile, TargetsThatAreNotRegularFilesAreRefused) {
    const fs::path dir = fresh_dir("targets");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "sub");
    const Bytes bytes = {1};
    struct Case {
        fs::path path;
        const char* reason;
    };
    // A FIFO and /dev/null are refused as not regular files. A directory and a path under a
    // missing folder carry the system's message. All four fail at the Create stage.
    for (const Case& c : {Case{dir / "pipe", "not a regular file"}, Case{"/dev/null", "not a regular file"},
                          Case{dir / "sub", "Is a directory"}, Case{dir / "nope" / "x.gds", "No such file or directory"}}) {
        auto r = replace_file(c.path.string(), bytes);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error().stage, OutputFileError::Stage::Create) << c.path;
        EXPECT_EQ(r.error().reason, c.reason) << c.path;
    }
    // The refused targets stay in place, and no other file is left in the folder.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"pipe", "sub"}));
}

}  // namespace
}  // namespace qel::io
