#pragma once
// `diduvoder scan`: runs the discovery scans of a project into its analysis data directory and
// reports their result records, JSON on one stream for the agent and a line per scan on another
// for the human watching.

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/value.hpp"

namespace diduvoder::scan {

// The scans by their command-line names, in the order `all` runs them: category-patterns after
// categories, so that category-patterns.json is left in the richer layout of the two.
inline constexpr std::array<std::string_view, 7> SCAN_NAMES{
    "status", "categories", "category-patterns", "deep-dive", "config", "tests", "quality"};

// The name that runs every scan of SCAN_NAMES.
inline constexpr std::string_view ALL_SCANS = "all";

// One `scan` command, its arguments already checked.
struct ScanRequest {
  std::string scan;                    // a name of SCAN_NAMES, or ALL_SCANS
  std::filesystem::path project_path;  // an existing directory
  std::filesystem::path data_dir;      // made when a report is written; report paths keep its form
  std::string mode;                    // "cli", "mcp" or "auto"
  std::optional<std::vector<std::string>> files;  // for deep-dive only
  std::optional<std::vector<std::string>> fqns;   // for deep-dive only
};

// Runs the scan `request.scan` (for ALL_SCANS every scan of SCAN_NAMES: status first, which
// brings the index up to date, then the others side by side but for categories and
// category-patterns, which write the same report and run in that order; deep-dive
// with the request's files and fqns; a question the scans repeat asked once:
// ostrel_discovery::SharedAnswers), writes one line of scan_summary to `log` for each scan in the
// order of SCAN_NAMES, as soon as it and the scans before it have finished
// (for a deep-dive that wrote its report, followed by unknown_names_note of the request's names),
// and then the result record to `out` as indented JSON and a line break; for ALL_SCANS one object
// with each scan's record under its name. An error thrown by a scan becomes its record
// {"success": false, "error": <message>}, so the scans after it still run. Returns 0 when every
// record says "success" true, else 1. Throws only what writing to the streams throws, and an
// unknown scan name as ValueError.
int run_scans(const ScanRequest& request, std::ostream& out, std::ostream& log);

// Writes `record` to `out` as every discovery command prints its result: JSON indented by two
// spaces, pure ASCII, then a line break; flushes. Throws what the JSON writer throws.
void print_record(const plovet::base::Value& record, std::ostream& out);

// One line for a human about the result record `result` of the scan `scan` (a name of
// SCAN_NAMES): its main figures, followed by "; " and its "coverage_note" when it has one (what
// the scan could not count), or "failed: " and its error made one line. No line break. Never
// throws but for allocation.
std::string scan_summary(std::string_view scan, const plovet::base::Value& result);

// "Error: " and the "error" member of the failure record `record` ("None" when it has none), its
// lines joined by blanks into one. No line break. Never throws but for allocation.
std::string failure_line(const plovet::base::Value& record);

// The names of `fqns` that the deep-dive report `report` holds as unknown to the index: their
// entry's impact answer says "found" false (no definition of that name is indexed). In the order
// of `fqns`, each once; a name without an entry or an impact answer is not counted. Never throws
// but for allocation.
std::vector<std::string> unknown_names(const plovet::base::Value& report,
                                       const std::vector<std::string>& fqns);

// The part of deep-dive's summary line about the names it was given: "" when the index knows
// all `given` of them; otherwise "; N of M names unknown to the index (A, B, ...); look names up
// with: diduvoder query search-symbols --query <Name>", naming at most five. Never throws but for
// allocation.
std::string unknown_names_note(const std::vector<std::string>& unknown, size_t given);

}  // namespace diduvoder::scan
