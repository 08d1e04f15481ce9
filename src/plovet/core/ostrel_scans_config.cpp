// The configuration scan: configuration files by glob and configuration references in the code.

#include <string>
#include <string_view>

#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;

namespace {

// `text` without every occurrence of `piece`, taken left to right without overlap.
std::string erase_all(std::string_view text, std::string_view piece) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(piece, start)) != std::string_view::npos;) {
    out.append(text.substr(start, found - start));
    start = found + piece.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string _config_pattern_key(std::string_view glob) {
  return erase_all(erase_all(glob, "**/"), "/**");
}

ConfigScanResult _config_scan_with(od::IDiscovery& discovery, const fs::path& data_dir) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 2.-3.
  Value config_files = Value::object();
  std::size_t total_files = 0;
  for (std::string_view glob : CONFIG_PATTERNS) {
    const od::QueryResult listing =
        discovery.list_files({.pattern = std::string(glob), .limit = 100});
    // Failed and empty listings add no key, so `categories` counts only globs that found files.
    if (!_succeeded(listing)) continue;
    const Value files = _answer_list(listing, "files");
    if (files.empty()) continue;
    Value& records = config_files[_config_pattern_key(glob)];
    // A key met before keeps its list, and the new records are appended to it.
    if (records.is_null()) records = Value::array();
    // Only path and language are kept from each record; a missing one appears as null.
    for (const Value& file : files) records.push_back(_pick_members(file, {"path", "language"}));
    // A file listed under two globs is counted twice.
    total_files += files.size();
  }
  // 4.
  const Value matches =
      _list_if_succeeded(discovery.search_code({.query = std::string(CONFIG_REFERENCE_QUERY),
                                                .is_regex = true,
                                                .source_only = true,
                                                .limit = 50}),
                         "matches");
  // 5.
  const std::size_t categories = config_files.size();
  Value report = Value::object();
  report["config_files"] = std::move(config_files);
  report["total_files"] = total_files;
  // Only the first twenty matches go into the report.
  report["config_references"] = _first_items(matches, 20);
  report["patterns_searched"] = _text_list(CONFIG_PATTERNS);
  _write_json(report, data_dir / CONFIG_REPORT);
  // 6.
  Value result = Value::object();
  result["success"] = true;
  result["config_files_found"] = total_files;
  result["categories"] = categories;
  result["output"] = _report_path(data_dir, CONFIG_REPORT);
  return result;
}

ConfigScanResult config_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode) {
  // Opens discovery on the project with the default timeout and the given mode, then runs the scan
  // on it.
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  return _config_scan_with(discovery, data_dir);
}

}  // namespace plovet::core::ostrel_scans
