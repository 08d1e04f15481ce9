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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/core/constants.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"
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
// "deep-dive-patterns.json.corrupt", a debug record "Existing deep-dive data corrupted or
// unreadable, starting fresh" is logged, and the report is written with this run's results alone.
// Reports set aside earlier move one place older first: ".corrupt" to ".corrupt.1", ... up to
// ".corrupt.4"; the one at ".corrupt.4" is dropped, so the latest five are kept.
//
// An earlier report over layout::MAX_REPORT_SIZE is left as it is and the scan fails: OSError
// (EFBIG) "File too large: ...".
//
// Throws what _write_json throws, the OSError kind of a failed lock or of a failed rename or
// removal while setting an unusable report aside, and what the discovery object throws; the lock is
// released first.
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

// ---------------------------------------------------------------------------------------------
// Index status scan: <data_dir>/ostrel-status.json, file-manifest.json and tech-stack.json
//
//   ostrel-status.json  {"mode", "indexed_files", "indexed_symbols", "components": [names],
//                        "discovery_cache": {"components": [records as received], "file_count",
//                        "api_endpoints_count"}}
//   file-manifest.json  {"project_path": <absolute, links resolved>, "total_files",
//                        "files": [{"path", "language", "symbol_count"}],
//                        "source": "talmeq-ostrel"}
//   tech-stack.json     the TechStack record below
// ---------------------------------------------------------------------------------------------

inline constexpr const char* OSTREL_STATUS_REPORT = "ostrel-status.json";
inline constexpr const char* FILE_MANIFEST_REPORT = "file-manifest.json";
inline constexpr const char* TECH_STACK_REPORT = "tech-stack.json";

// The record ostrel_scan returns. On success, keys in this order: "success" (true), "mode" (the
// discovery object's effective mode after the last query), "files_enumerated",
// "components_detected", "primary_language", "outputs" (the three report paths as text). On
// failure: "success" (false), "error" and "mode": the availability error (or "talmeq-ostrel not
// available") with mode "none"; "Index not ready. Status: <status>" with mode "none"; the file
// listing's error (or "Failed to list files") with mode "cli", whatever mode ran.
using OstrelScanResult = Value;

// The technology stack of a file listing: {"languages", "primary_language", "frameworks":
// {"backend", "frontend"}, "build_tools": [], "indicators_found", "extension_counts",
// "language_counts"}.
using TechStack = Value;

// Checks the code index of `project_path` in `mode`, takes its components, every indexed file
// with its statistics and the number of API endpoints, and writes the three reports above (in
// that order) into `data_dir`. Nothing is written when the index cannot be used or the file
// listing fails. The reports are replaced together (_write_json_together): throws what
// _write_json throws, with every earlier report left as it was,
// TypeError for an answer of the wrong shape (nothing written), OSError when the project path
// cannot be resolved, and what the discovery object throws.
OstrelScanResult ostrel_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode = "cli");

// ostrel_scan on `discovery`; `project_path` is used only for the manifest.
OstrelScanResult _ostrel_scan_with(ostrel_discovery::IDiscovery& discovery,
                                   const fs::path& project_path, const fs::path& data_dir);

// The TechStack of the file records `files` ("path" and "language" are read). "languages": the
// counted languages but json, yaml, markdown, html and css (exact names) in first-seen order, or
// all counted languages when none other remains; "primary_language": the most frequent of the
// former (the first seen among equals), "unknown" when none; "frameworks" by the language and
// extension rules; "indicators_found": the distinct build-manifest texts, first seen first, at
// most 20; "extension_counts" (20) and "language_counts" (10): the most frequent names with their
// numbers of files. Throws TypeError when a record is not an object, its "path" is present but
// not text (null included) or its "language" is neither null nor text.
TechStack _extract_tech_stack(const Value& files);

// ---------------------------------------------------------------------------------------------
// Configuration scan: <data_dir>/config-analysis.json
//
//   {"config_files": {<pattern key>: [{"path", "language"}]}, "total_files",
//    "config_references": [the first 20 matches as received], "patterns_searched": [globs]}
// ---------------------------------------------------------------------------------------------

inline constexpr const char* CONFIG_REPORT = "config-analysis.json";

// The file globs of configuration files, listed one after another.
inline constexpr std::array<std::string_view, 10> CONFIG_PATTERNS{
    "**/*.json", "**/*.yaml", "**/*.yml",    "**/*.toml",    "**/*.env*",
    "**/*.ini",  "**/*.cfg",  "**/*.config", "**/config/**", "**/settings/**"};

// The code search for configuration references (a regular expression).
inline constexpr std::string_view CONFIG_REFERENCE_QUERY = "config|settings|configuration";

// The key a glob's files stand under: the glob without every "**/" and then every "/**"
// ("**/*.json" -> "*.json", "**/config/**" -> "config").
std::string _config_pattern_key(std::string_view glob);

// On success, keys in this order: "success" (true), "config_files_found" (the report's
// "total_files"), "categories" (the number of pattern keys with files), "output".
using ConfigScanResult = Value;

// Lists the files of each glob of CONFIG_PATTERNS (a failed listing adds nothing), searches the
// source for configuration references and writes the report above. Returns ScanFailure when the
// index cannot be used (nothing written). Throws what _write_json throws, TypeError for an
// answer of the wrong shape (nothing written), and what the discovery object throws.
ConfigScanResult config_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode = "cli");
ConfigScanResult _config_scan_with(ostrel_discovery::IDiscovery& discovery,
                                   const fs::path& data_dir);

// ---------------------------------------------------------------------------------------------
// Test scan: <data_dir>/test-audit.json
//
//   {"test_files": [{"path", "language", "symbol_count"}], "total_test_files",
//    "test_classes": [{"name", "file", "fqn"}], "coverage_mapping": [{"test_file", "covers"}],
//    "patterns_searched": [TEST_PATTERNS]}
// ---------------------------------------------------------------------------------------------

inline constexpr const char* TEST_AUDIT_REPORT = "test-audit.json";

// The path globs of test files, listed one after another (not census's table of that name). The
// globs match case-sensitively: Swift packages' `Tests/` folders have a glob of their own.
inline constexpr std::array<std::string_view, 18> TEST_PATTERNS{
    "**/test_*.py",    "**/*_test.py",   "**/*.test.ts",   "**/*.spec.ts", "**/*.test.js",
    "**/*.spec.js",    "**/*Test.java",  "**/*Tests.java", "**/*Test.cs",  "**/*Tests.cs",
    "**/*_test.go",    "**/*_test.rs",   "**/tests/**",    "**/test/**",   "**/__tests__/**",
    "**/*Tests.swift", "**/*Test.swift", "**/Tests/**"};

// How many test files get a code-for-test lookup.
inline constexpr std::size_t COVERAGE_LOOKUPS = 20;

// On success, keys in this order: "success" (true), "test_files_found", "test_classes_found",
// "coverage_mappings", "output"; then, when the class search said it could not see every class,
// "unread_languages" and "coverage_note" (Completeness), which the report ends with too.
using TestScanResult = Value;

// Lists the test files of each glob of TEST_PATTERNS (each path once, where it was first found;
// records without a path are left out), looks up the code that each of the first
// COVERAGE_LOOKUPS test files exercises, lists the classes named like "%Test%" and writes the
// report above. Failed queries add nothing. Returns ScanFailure when the index cannot be used
// (nothing written). Throws what _write_json throws, TypeError for an answer of the wrong shape
// (nothing written), and what the discovery object throws.
TestScanResult run_test_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode = "cli");
TestScanResult _run_test_scan_with(ostrel_discovery::IDiscovery& discovery,
                                   const fs::path& data_dir);

// ---------------------------------------------------------------------------------------------
// Quality scan: <data_dir>/quality-gates.json
//
//   {"circular_dependencies": {"count", "cycles": [first 20]},
//    "dead_code": {"count", "symbols": [first 50 {"name", "file", "fqn", "kind"}]},
//    "hotspots": {"files": [first 30], "components": [first 20]}, "quality_score": QualityScore}
// ---------------------------------------------------------------------------------------------

inline constexpr const char* QUALITY_REPORT = "quality-gates.json";

// {"score": <integer>, "grade": "A".."F", "issues": {"circular_dependencies", "dead_code"}}.
using QualityScore = Value;

// On success, keys in this order: "success" (true), "circular_dependencies" (cycles found),
// "dead_code_symbols", "hotspots" (file hotspots fetched), "quality_score", "output"; then, when
// the dead-code answer said it is not complete (or not worked out at all), "unread_languages" and
// "coverage_note" (Completeness), which the report ends with too.
using QualityScanResult = Value;

// The score out of 100: 100 - min(10 * circular_deps_count, 30) - min(dead_code_count / 10
// (rounded down), 20), graded A from 90, B from 80, C from 70, D from 60, F below.
QualityScore _calculate_quality_score(std::int64_t circular_deps_count,
                                      std::int64_t dead_code_count);

// Fetches the component cycles, the dead code and the file and component hotspots of the last
// 30 days (a failed query gives an empty list), scores them and writes the report above. Returns
// ScanFailure when the index cannot be used (nothing written). Throws what _write_json throws,
// TypeError for an answer of the wrong shape (nothing written), and what the discovery objects
// throw. The hotspots come from the git history, not from the index: `history` asks for them on
// a thread of its own while `discovery` asks the rest, so the two must be separate objects.
QualityScanResult quality_scan(const fs::path& project_path, const fs::path& data_dir,
                               const OstrelMode& mode = "cli");
QualityScanResult _quality_scan_with(ostrel_discovery::IDiscovery& discovery,
                                     ostrel_discovery::IDiscovery& history,
                                     const fs::path& data_dir);

// ---------------------------------------------------------------------------------------------
// Category scans: <data_dir>/category-patterns.json, in the layout of whichever of the two ran
// last.
//
//   category_scan:
//     {"categories": {<name>: entry}, "total_symbols", "components": [as received],
//      "dependencies": [as received], "patterns_searched": [the 12 names of CATEGORY_PATTERNS]}
//   category_patterns_scan:
//     {"pattern_discovery": {"mode": "generic", "total_symbols_analyzed", "suffixes",
//      "prefixes", "suffix_counts", "prefix_counts"}, "file_patterns": {"extensions",
//      "languages"}, "categories": {<name>: entry}, "total_category_symbols",
//      "components": [as received], "dependencies": [as received],
//      "default_patterns_searched": [the 12 names], "discovered_patterns_searched": [names]}
//
//   entry: {"count", "symbols": [the first 50 {"name", "fqn", "file", "line", "kind"}],
//           "files": [each distinct file once, in first-seen order]}; category_scan lists a
//           missing file as null, category_patterns_scan leaves missing, null and "" out.
//   Only categories that found a class have an entry, in the order of the searched table.
// ---------------------------------------------------------------------------------------------

inline constexpr const char* CATEGORY_REPORT = "category-patterns.json";

// Category names with their class-name patterns (in the code index's symbol-search syntax, "%"
// for any run of characters), in search order.
using CategoryTable = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The twelve architectural categories and their 39 patterns, controllers to guards. Built once;
// no run changes it.
const CategoryTable& CATEGORY_PATTERNS();

// A new list of the category names of CATEGORY_PATTERNS, in table order.
Value _default_category_names();

// The naming limits of the scans (the same values as census's, kept apart from them).
inline constexpr std::int64_t MIN_PATTERN_OCCURRENCES = 2;
inline constexpr std::size_t MIN_PATTERN_LENGTH = 3;
inline constexpr std::size_t MAX_PATTERN_LENGTH = 20;

// How many of the most frequent suffix words become discovered categories.
inline constexpr std::size_t MAX_DISCOVERED_CATEGORIES = 15;

// The words of a PascalCase or camelCase name, as census splits them ("JSONParser" -> JSON,
// Parser; "SQL_Query" -> Query).
std::vector<std::string> _split_pascal_case(std::string_view name);

// The last word of `name` when it has at least two words and that word has from
// MIN_PATTERN_LENGTH to MAX_PATTERN_LENGTH characters; otherwise nullopt.
std::optional<std::string> _extract_suffix(std::string_view name);

// The first word of `name` when it has at least two words and that word is a single upper-case
// letter or has at least MIN_PATTERN_LENGTH characters (no greatest length); otherwise nullopt.
std::optional<std::string> _extract_prefix(std::string_view name);

// The naming patterns of the symbol records `symbols` ("name" is read): {"suffixes", "prefixes",
// "suffix_counts", "prefix_counts", "total_analyzed"}. Names missing, null, not text or shorter
// than 3 characters are skipped. "suffixes"/"prefixes" list every word given by at least
// MIN_PATTERN_OCCURRENCES names; "suffix_counts" holds the 30 and "prefix_counts" the 20 most
// frequent words; all by count, highest first, equal counts in first-appearance order. Throws
// TypeError when `symbols` is not a list or a record is not an object.
Value _detect_component_patterns(const Value& symbols);

// The file patterns of the file records `files`: {"extensions": the 20 most frequent lower-case
// extensions, "languages": the 10 most frequent languages as given}, each name mapped to its
// number of files, most frequent first, equal counts in first-appearance order. Throws TypeError
// as _extract_tech_stack.
Value _detect_file_extension_patterns(const Value& files);

struct CategorySearch {
  Value categories;                // name -> entry, for the categories that found a class
  std::int64_t total_symbols = 0;  // the sum of the entries' counts
  Completeness completeness;       // what the searches said of the classes they could not see
};

// Searches the classes of every pattern of `table`, category by category, and builds the
// entries: within a category each "fqn" (null included) is listed once, where it was first
// found; a failed search adds nothing. The "files" lists hold null for records without a file
// when `files_keep_missing` is true, and leave out missing, null and empty files otherwise.
// Throws TypeError for an answer of the wrong shape.
CategorySearch _search_categories(ostrel_discovery::IDiscovery& discovery,
                                  const CategoryTable& table, bool files_keep_missing);

// On success, keys in this order: "success" (true), "categories_found", "total_symbols",
// "components" (the number of components), "output"; then, when the class searches said they
// could not see every class, "unread_languages" and "coverage_note" (Completeness), which the
// report ends with too.
using CategoryScanResult = Value;

// Sorts the project's classes into the categories of CATEGORY_PATTERNS and writes the report in
// its layout above, with the project's dependencies and components (asked in this order).
// Returns ScanFailure when the index cannot be used (nothing written). Throws what _write_json
// throws, TypeError for an answer of the wrong shape (nothing written), and what the discovery
// object throws.
CategoryScanResult category_scan(const fs::path& project_path, const fs::path& data_dir,
                                 const OstrelMode& mode = "cli");
CategoryScanResult _category_scan_with(ostrel_discovery::IDiscovery& discovery,
                                       const fs::path& data_dir);

// On success, keys in this order: "success" (true), "patterns_discovered" (the number of
// recurring suffix and prefix words), "categories_found", "total_symbols", "components",
// "output"; then "unread_languages" and "coverage_note" as for CategoryScanResult.
using CategoryPatternsScanResult = Value;

// Counts the naming patterns of every class, interface and type and the file extensions and
// languages of every file, adds a category "discovered_<word in lower case>" (pattern "%<word>")
// for each of the first MAX_DISCOVERED_CATEGORIES recurring suffix words to a copy of
// CATEGORY_PATTERNS (a word whose key is taken adds nothing), sorts the classes into them and
// writes the report in its layout above, with the project's components and dependencies (asked
// in this order). Failed queries count as empty. Returns ScanFailure when the index cannot be
// used (nothing written). Throws as category_scan.
CategoryPatternsScanResult category_patterns_scan(const fs::path& project_path,
                                                  const fs::path& data_dir,
                                                  const OstrelMode& mode = "cli");
CategoryPatternsScanResult _category_patterns_scan_with(ostrel_discovery::IDiscovery& discovery,
                                                        const fs::path& data_dir);

}  // namespace plovet::core::ostrel_scans
