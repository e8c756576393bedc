#pragma once
// The tiled check as records for other processes (an executor's workers, a
// cluster): the same tiles as the threaded run (drc/tile_plan), each packed
// as one flat little-endian byte record, checked by run_tile_job wherever
// this engine is installed, and merged back into run_drc's findings.
//
//   rules record  the technology as the checks read it (rule reading, DRC
//                 grid, layer names for the messages, every rule with its
//                 switch); packed once per check and shared by its jobs.
//   job record    the cell's name, the tile's core, the cell's layer keys in
//                 map order and the tile's shapes in the cell's order (layer
//                 key, kind, coordinates). A cell checked in one piece (the
//                 plan's fallbacks) is one job whose core is the whole plane.
//   result record the findings the tile owns, every field of each.
//
// Every record starts with its own four-byte tag and version. Reading one
// is bounds-checked throughout and rejects any value the engine would not
// make (an unknown kind, a layer key out of range, trailing bytes): a
// malformed record is an error text, never a crash or a read past it.
// Merging sorts as the threaded run does, so the result equals
// tiled_drc's (and the sorted run_drc result) exactly.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drc/tile_plan.hpp"
#include "library/cell.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

namespace qel::drc {

std::string pack_rules(const tech::Technology& tech);
// The technology the checks of a rules record read (layers get a default
// style; name, DBU scale, grid, reading and rules as packed).
std::expected<tech::Technology, std::string> unpack_rules(std::string_view record);

// One job record per tile of the plan for `options` (a single record when
// the plan checks the cell in one piece). Nothing when the cell's layer map
// cannot be rebuilt in another process: then the cell is checked here.
std::optional<std::vector<std::string>> pack_tile_jobs(const library::Cell& cell, const tech::Technology& tech,
                                                       const TileOptions& options);

// A job record read back: the tile's core and its cell (the layer frame
// and the shapes, as packed).
struct TileJob {
    TileCore core;
    library::Cell cell{""};
};
std::expected<TileJob, std::string> read_tile_job(std::string_view job);

// A worker's whole task: the result record of one job.
std::expected<std::string, std::string> run_tile_job(std::string_view rules, std::string_view job);

// The findings of every job's result record (in any order), sorted as
// check_design sorts, with run_drc's skipped rules of `tech`.
std::expected<rules::DrcResult, std::string> merge_tile_results(const tech::Technology& tech,
                                                                std::span<const std::string_view> results);

}  // namespace qel::drc
