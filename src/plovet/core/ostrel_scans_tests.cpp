// The test scan: test files by glob, the code the first of them exercise, and the test classes.

#include <string>
#include <string_view>
#include <unordered_set>

#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;

namespace {

// 2.-3. The test files of every glob, each path once, at the place and with the values of the
// first record that named it.
Value find_test_files(od::IDiscovery& discovery) {
  // Each glob in TEST_PATTERNS gets its own listing with a limit of 200, and a failed listing is
  // skipped rather than ending the scan. `seen_paths` spans all globs, so a file matched by two
  // patterns appears once. Records with a null or empty path are dropped.
  Value test_files = Value::array();
  std::unordered_set<std::string> seen_paths;
  for (std::string_view glob : TEST_PATTERNS) {
    const od::QueryResult listing =
        discovery.list_files({.pattern = std::string(glob), .limit = 200});
    if (!_succeeded(listing)) continue;
    for (const Value& file : _answer_list(listing, "files")) {
      const Value path = _record_member(file, "path", "");
      if (path.is_null() || path == "") continue;
      if (!seen_paths.insert(_as_text(path, "file record \"path\"")).second) continue;
      Value record = Value::object();
      record["path"] = path;
      record["language"] = _record_member(file, "language");
      record["symbol_count"] = _record_member(file, "symbol_count", 0);
      test_files.push_back(std::move(record));
    }
  }
  return test_files;
}

// 4. What the first COVERAGE_LOOKUPS test files exercise; a failed lookup adds nothing.
Value map_coverage(od::IDiscovery& discovery, const Value& test_files) {
  // Only the first COVERAGE_LOOKUPS test files get a lookup, one query each. Failed answers are
  // skipped, so the result can be shorter than the lookups made. "covers" holds the answer's
  // "data", or null when it has none.
  Value coverage = Value::array();
  for (const Value& test_file : _first_items(test_files, COVERAGE_LOOKUPS)) {
    const std::string path = test_file["path"].get<std::string>();
    od::QueryResult answer = discovery.get_code_for_test({.path = path});
    if (!_succeeded(answer)) continue;
    Value record = Value::object();
    record["test_file"] = path;
    record["covers"] = plovet::base::member_or(answer, "data", nullptr);
    coverage.push_back(std::move(record));
  }
  return coverage;
}

// 5. What the search says of the classes it cannot see goes to `completeness`.
Value find_test_classes(od::IDiscovery& discovery, Completeness& completeness) {
  // The raw answer goes to `completeness` before its list is taken, so the report can note a
  // partial or failed search, while a failed search alone yields no classes. Each class is cut to
  // name, file and fqn.
  const od::QueryResult found =
      discovery.search_symbols({.query = "%Test%", .kind = "class", .limit = 100});
  completeness.add("test classes", found);
  const Value symbols = _list_if_succeeded(found, "symbols");
  Value classes = Value::array();
  for (const Value& symbol : symbols) {
    classes.push_back(_pick_members(symbol, {"name", "file", "fqn"}));
  }
  return classes;
}

}  // namespace

// The index check comes first and returns ScanFailure before any other query or write. The sizes
// are taken before the arrays are moved into the report, since the moved-from Values can no longer
// be counted. `completeness` annotates both the written report and the returned result.
TestScanResult _run_test_scan_with(od::IDiscovery& discovery, const fs::path& data_dir) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 2.-5.
  Value test_files = find_test_files(discovery);
  Value coverage = map_coverage(discovery, test_files);
  Completeness completeness;
  Value test_classes = find_test_classes(discovery, completeness);
  // 6.
  const std::size_t file_count = test_files.size();
  const std::size_t class_count = test_classes.size();
  const std::size_t coverage_count = coverage.size();
  Value report = Value::object();
  report["test_files"] = std::move(test_files);
  report["total_test_files"] = file_count;
  report["test_classes"] = std::move(test_classes);
  report["coverage_mapping"] = std::move(coverage);
  // Lists every glob tried, including those whose listing failed.
  report["patterns_searched"] = _text_list(TEST_PATTERNS);
  completeness.describe(report);
  _write_json(report, data_dir / TEST_AUDIT_REPORT);
  // 7.
  Value result = Value::object();
  result["success"] = true;
  result["test_files_found"] = file_count;
  result["test_classes_found"] = class_count;
  result["coverage_mappings"] = coverage_count;
  result["output"] = _report_path(data_dir, TEST_AUDIT_REPORT);
  completeness.describe(result);
  return result;
}

// Builds the real discovery with the default timeout and the given mode; the project path is used
// only there, not by the scan itself.
TestScanResult run_test_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode) {
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  return _run_test_scan_with(discovery, data_dir);
}

}  // namespace plovet::core::ostrel_scans
