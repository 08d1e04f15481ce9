#pragma once
// The discovery scans: the front end calls them to turn code-index queries into JSON reports in an
// analysis data directory. Each scan builds one OstrelDiscovery for the project, checks first
// that the index can be used (no other query, no lock and no file otherwise), runs its queries
// and writes its reports in the report format (see ostrel_scans_frame.hpp). Report paths are
// returned as text: the data directory as the caller passed it joined with the file name, never
// made absolute. Each public scan has an internal twin "_<scan>_with" that runs on any
// IDiscovery, so tests drive the scans with in-memory answers.
//
// Deep-dive report, <data_dir>/deep-dive-patterns.json, kept and merged across runs (also runs
// of separate processes at once, serialised by the lock file <data_dir>/deep-dive-patterns.lock):
//
//   {
//     "files": {<path as passed>: {"path", "symbols", "imports", "related", "tests"}},
//     "symbols": {<fqn as passed>: {"fqn", "callers", "references", "impact", "hierarchy"}}
//   }
//
//   Each member but "path"/"fqn" is present only when its query succeeded (in this run or an
//   earlier one): "symbols" is the "symbols" list of the file-symbols answer, "callers" and
//   "references" the lists of the paged answers (each [] when the answer has none), the others
//   the whole answers. Nothing else is kept at the top level.

#include <optional>
#include <string>
#include <vector>

#include "plovet/core/constants.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/ostrel_scans_frame.hpp"

namespace plovet::core::ostrel_scans {

using ostrel_discovery::OstrelMode;

// The name of the module's logger; only the deep-dive scan logs through it.
inline constexpr const char* LOGGER_NAME = "plovet.core.ostrel_scans";

// The deep-dive report and its lock file, in the data directory.
inline constexpr const char* DEEP_DIVE_REPORT = "deep-dive-patterns.json";
inline constexpr const char* DEEP_DIVE_LOCK = "deep-dive-patterns.lock";

// The record deep_dive_scan returns. On success, keys in this order: "success" (true),
// "files_analyzed" and "symbols_analyzed" (entries in the written report's sections, earlier runs
// included), "files_merged" and "symbols_merged" (entries of this run the earlier report already
// held), "output" (the report's path as text). On failure: "success" (false) and "error" (the
// ScanFailure text or the lock's time-out message).
using DeepDiveScanResult = Value;

// Analyses the files `files` (their symbols, imports, related files and tests) and the symbols
// `fqns` (callers, references, impact, type hierarchy) of the project at `project_path`, through
// the code index in `mode`, and merges the results into the deep-dive report under `data_dir`.
// None and an empty list behave alike; with neither, the report is still rewritten. Returns
// ScanFailure when the index cannot be used, a failure record when the lock is not acquired
// within LOCK_TIMEOUT_SECONDS (the report is then left as it was), else the success record.
//
// An earlier report that cannot be read, is not valid UTF-8 JSON, or does not have the layout
// above (a top level or a section that is not an object) is renamed to
// "deep-dive-patterns.json.corrupt" (replacing an older one), a debug record "Existing deep-dive
// data corrupted or unreadable, starting fresh" is logged, and the report is written with this
// run's results alone.
//
// Throws what _write_json throws, the OSError kind of a failed lock or a failed rename of an
// unusable report, and what the discovery object throws; the lock is released first.
DeepDiveScanResult deep_dive_scan(
    const fs::path& project_path, const fs::path& data_dir,
    const std::optional<std::vector<std::string>>& files = std::nullopt,
    const std::optional<std::vector<std::string>>& fqns = std::nullopt,
    const OstrelMode& mode = "cli");

// deep_dive_scan on `discovery`, waiting at most `lock_timeout` seconds for the lock.
DeepDiveScanResult _deep_dive_scan_with(ostrel_discovery::IDiscovery& discovery,
                                        const fs::path& data_dir,
                                        const std::optional<std::vector<std::string>>& files,
                                        const std::optional<std::vector<std::string>>& fqns,
                                        double lock_timeout = constants::LOCK_TIMEOUT_SECONDS);

}  // namespace plovet::core::ostrel_scans
