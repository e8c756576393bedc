/*
 * Takes the largest threshold among enabled MinSpacing rules that involve the layer, or zero when
 * none match.
 */
#include "cache/padding.hpp"

#include <algorithm>
#include <limits>

namespace qel::cache {

int32_t spacing_padding(const tech::Technology& tech, ids::LayerId layer) {
    uint32_t pad = 0;
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled && e.rule.kind.tag() == rules::RuleKind::Tag::MinSpacing && e.rule.scope.involves(layer))
            pad = std::max(pad, e.rule.kind.threshold());
    // Clamps before the cast so a threshold above INT32_MAX cannot turn negative.
    return static_cast<int32_t>(std::min<uint32_t>(pad, std::numeric_limits<int32_t>::max()));
}

}  // namespace qel::cache
