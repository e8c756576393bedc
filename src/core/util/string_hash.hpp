#pragma once
// Transparent hashing of text keys, so that a map keyed by std::string is
// searched with a std::string_view (or a literal) without building a
// string:
//   util::StringMap<CellId> names;  names.find(view);
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qel::util {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace qel::util
