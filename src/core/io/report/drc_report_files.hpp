#pragma once
// DRC results as files other tools read: KLayout's report database
// (.lyrdb, XML) for its marker browser, and JSON with one record per
// violation. Geometry goes out in micrometres: DBU divided by
// `dbu_per_um` (which must be positive; callers refuse 0).
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/drc_result.hpp"

namespace qel::io::report {

// The report database: one category per rule (named after it, in order of
// first violation; its description the rule's kind and value), one cell
// `cell_name` (the top cell), one item per violation in result order with
// its geometry as the item's value (an edge as "edge", a region as
// "polygon", a point as an empty "box" at the point) and the message as
// the item's comment.
std::string lyrdb_text(const rules::DrcResult& result, std::string_view cell_name, uint32_t dbu_per_um);

// A JSON array, one object per violation in result order:
//   {"rule": ..., "kind": ..., "severity": "error" | "warning", "cell": ...,
//    "layer": [l, d], "other_layer": [l, d] | null, "message": ...,
//    "actual_dbu": ..., "deficit_dbu": ..., "required_dbu": ...,
//    "geometry": {"type": "point" | "edge" | "region",
//                 "dbu": [[x, y], ...], "um": [[x, y], ...]}}
// Non-finite numbers are null.
std::string violations_json(const rules::DrcResult& result, uint32_t dbu_per_um);

// KLayout's name in a category path: bare when it is a word (a letter,
// '_' or '$', then letters, digits, '_' or '$'), otherwise in single
// quotes with ' and \ escaped by a backslash and bytes outside printable
// ASCII as \ooo octal escapes.
std::string lyrdb_path_name(std::string_view name);

}  // namespace qel::io::report
