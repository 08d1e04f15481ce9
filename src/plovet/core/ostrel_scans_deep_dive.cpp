// The deep-dive scan: per-file and per-symbol queries, merged into the report that earlier runs
// left, under the report's lock file.

#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace fsx = plovet::base::fsx;
namespace od = ostrel_discovery;
using plovet::base::member_or;

namespace {

Value data_of(const od::QueryResult& result) { return member_or(result, "data", nullptr); }

// The list `key` of an answer, [] when the answer has none (or is not an object).
Value list_of(const od::QueryResult& result, std::string_view key) {
  return member_or(data_of(result), key, Value::array());
}

// 3.1-3.2 The analysis of one file.
Value analyse_file(od::IDiscovery& discovery, const std::string& path) {
  Value entry = Value::object();
  entry["path"] = path;
  const od::QueryResult symbols = discovery.get_file_symbols({.path = path});
  if (_succeeded(symbols)) entry["symbols"] = list_of(symbols, "symbols");
  const od::QueryResult imports = discovery.get_file_imports({.path = path});
  if (_succeeded(imports)) entry["imports"] = data_of(imports);
  const od::QueryResult related = discovery.get_related_files({.path = path});
  if (_succeeded(related)) entry["related"] = data_of(related);
  const od::QueryResult tests = discovery.get_tests_for({.path = path});
  if (_succeeded(tests)) entry["tests"] = data_of(tests);
  return entry;
}

// 4. The analysis of one symbol.
Value analyse_symbol(od::IDiscovery& discovery, const std::string& fqn) {
  Value entry = Value::object();
  entry["fqn"] = fqn;
  const od::QueryResult callers = discovery.get_callers({.fqn = fqn, .depth = 2});
  if (_succeeded(callers)) entry["callers"] = list_of(callers, "callers");
  const od::QueryResult references = discovery.get_references({.fqn = fqn});
  if (_succeeded(references)) entry["references"] = list_of(references, "references");
  const od::QueryResult impact = discovery.analyze_impact({.fqn = fqn});
  if (_succeeded(impact)) entry["impact"] = data_of(impact);
  const od::QueryResult hierarchy = discovery.get_type_hierarchy({.fqn = fqn});
  if (_succeeded(hierarchy)) entry["hierarchy"] = data_of(hierarchy);
  return entry;
}

// Whether an earlier report has the layout this scan writes, so the merge rules apply to it.
bool has_report_layout(const Value& report) {
  if (!report.is_object()) return false;
  for (const char* section : {"files", "symbols"}) {
    const Value* found = plovet::base::lookup(report, section);
    if (found && !found->is_object()) return false;
  }
  return true;
}

// How many unusable earlier reports are kept: "<report>.corrupt" (the latest), then ".corrupt.1"
// and so on, each older than the one before.
constexpr int kKeptUnusableReports = 5;

// The name of the `age`-th unusable report kept beside `output_path` (0: the latest).
std::string unusable_report_name(const fs::path& output_path, int age) {
  const std::string latest = output_path.string() + ".corrupt";
  return age == 0 ? latest : latest + "." + std::to_string(age);
}

// Renames `from` to `to`; a missing `from` is no error.
void move_if_present(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
    plovet::base::raise_os_error(errno, from);
  }
}

// Keeps an unusable earlier report beside the new one instead of losing the runs it holds: the
// reports kept before move one place older (the oldest is dropped) and this one becomes the
// latest. Runs under the report's lock, so no other scan moves them meanwhile.
void keep_unusable_report(const fs::path& output_path) {
  const std::string oldest = unusable_report_name(output_path, kKeptUnusableReports - 1);
  if (::unlink(oldest.c_str()) != 0 && errno != ENOENT) plovet::base::raise_os_error(errno, oldest);
  for (int age = kKeptUnusableReports - 2; age >= 0; --age) {
    move_if_present(unusable_report_name(output_path, age),
                    unusable_report_name(output_path, age + 1));
  }
  move_if_present(output_path.string(), unusable_report_name(output_path, 0));
}

// The report at `output_path` when it is a usable one: a regular file (a link, one committed to
// the repository say, is never read: it would merge whatever it points at into the report) of
// valid UTF-8 JSON with the report layout. Throws OSError (EFBIG) for one too large to be ours.
std::optional<Value> usable_report(const fs::path& output_path) {
  std::error_code error;
  if (fs::symlink_status(output_path, error).type() == fs::file_type::symlink) return std::nullopt;
  try {
    Value existing =
        plovet::base::pyjson::loads(fsx::read_text(output_path, layout::MAX_REPORT_SIZE));
    if (has_report_layout(existing)) return existing;
  } catch (const plovet::base::OSError& e) {
    if (e.error_number == EFBIG) throw;        // refused, and left where it is
  } catch (const plovet::base::ValueError&) {  // not JSON, or not UTF-8
  }
  return std::nullopt;
}

// 6.1 The earlier report at `output_path`, or nullopt when there is none or it cannot be used.
std::optional<Value> read_earlier_report(const fs::path& output_path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(output_path, error))) return std::nullopt;
  if (std::optional<Value> existing = usable_report(output_path)) return existing;
  plovet::base::get_logger(LOGGER_NAME)
      ->debug("Existing deep-dive data corrupted or unreadable, starting fresh");
  keep_unusable_report(output_path);
  return std::nullopt;
}

Value success_record(const Value& results, std::int64_t files_merged, std::int64_t symbols_merged,
                     const fs::path& output_path) {
  Value record = Value::object();
  record["success"] = true;
  record["files_analyzed"] = results.at("files").size();
  record["symbols_analyzed"] = results.at("symbols").size();
  record["files_merged"] = files_merged;
  record["symbols_merged"] = symbols_merged;
  record["output"] = output_path.string();
  return record;
}

}  // namespace

DeepDiveScanResult _deep_dive_scan_with(od::IDiscovery& discovery, const fs::path& data_dir,
                                        const std::optional<std::vector<std::string>>& files,
                                        const std::optional<std::vector<std::string>>& fqns,
                                        double lock_timeout) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 2.
  Value results = Value::object();
  results["files"] = Value::object();
  results["symbols"] = Value::object();
  // 3.-4. A name given twice keeps the place of its first entry and the value of its last.
  if (files) {
    for (const std::string& path : *files) results["files"][path] = analyse_file(discovery, path);
  }
  if (fqns) {
    for (const std::string& fqn : *fqns) results["symbols"][fqn] = analyse_symbol(discovery, fqn);
  }
  // 5.
  const fs::path output_path = data_dir / DEEP_DIVE_REPORT;
  const fs::path lock_path = data_dir / DEEP_DIVE_LOCK;
  std::int64_t files_merged = 0;
  std::int64_t symbols_merged = 0;
  // 6.
  try {
    _file_lock(lock_path, lock_timeout, [&] {
      if (const std::optional<Value> existing = read_earlier_report(output_path)) {
        SectionMerge merged_files = _merge_dict_section(*existing, results, "files");
        SectionMerge merged_symbols = _merge_dict_section(*existing, results, "symbols");
        results["files"] = std::move(merged_files.merged);
        results["symbols"] = std::move(merged_symbols.merged);
        files_merged = merged_files.merged_count;
        symbols_merged = merged_symbols.merged_count;
      }
      _write_json(results, output_path);
    });
  } catch (const LockTimeoutError& e) {
    // 8.
    Value failure = Value::object();
    failure["success"] = false;
    failure["error"] = e.what();
    return failure;
  }
  // 7.
  return success_record(results, files_merged, symbols_merged, output_path);
}

}  // namespace plovet::core::ostrel_scans
