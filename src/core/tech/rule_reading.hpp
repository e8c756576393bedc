#pragma once
// How a technology's rules are read by the checks, the interaction cache and
// placement. `Classic` is the reading of technologies loaded by
// load_tech_file (two-layer spacing counts an overlap as distance 0, an
// enclosure finding for inner shapes outside every outer shape, MinArea and
// MinNotch skipped). `Foundry` is the reading of real process decks
// (load_technology): shapes that touch or overlap the other layer are no
// spacing finding against it, inner shapes that meet no outer shape are no
// enclosure finding, MinArea and MinNotch are checked.
#include <cstdint>

namespace qel::tech {

enum class RuleReading : uint8_t { Classic = 0, Foundry = 1 };

}  // namespace qel::tech
