#pragma once
// Where the tests find files that live outside the test sources: the
// repository's examples, and the shared test data next to the repository
// (QEL_SHARED overrides <repository root>/../shared).
#include <cstdlib>
#include <filesystem>

namespace qel::testing {

// The repository root, found from this header's own path (tests/cpp/io/techfile/).
inline std::filesystem::path repo_root() {
    std::filesystem::path here(__FILE__);
    if (here.is_absolute()) return here.parent_path().parent_path().parent_path().parent_path().parent_path();
    return std::filesystem::current_path();
}

inline std::filesystem::path shared_dir() {
    if (const char* env = std::getenv("QEL_SHARED"); env != nullptr && *env != '\0') return env;
    return repo_root() / ".." / "shared";
}

inline std::filesystem::path techfile_dir() { return shared_dir() / "testdata" / "techfiles"; }

}  // namespace qel::testing
