// The quality scan: component cycles, dead code and change hotspots, condensed into a score.

#include <algorithm>
#include <future>
#include <utility>

#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;

namespace {

const char* grade_of(std::int64_t score) {
  if (score >= 90) return "A";
  if (score >= 80) return "B";
  if (score >= 70) return "C";
  if (score >= 60) return "D";
  return "F";
}

// {"count": count, list_key: list}
Value counted(std::size_t count, const char* list_key, Value list) {
  Value record = Value::object();
  record["count"] = count;
  record[list_key] = std::move(list);
  return record;
}

}  // namespace

QualityScore _calculate_quality_score(std::int64_t circular_deps_count,
                                      std::int64_t dead_code_count) {
  // 1.-3. Integers throughout, so the score is written as a whole number; 10 * min(c, 3) is
  // min(10 * c, 30) without the overflow of a huge count. The tens of dead code are rounded down,
  // also for a negative count, where integer division alone would round toward zero.
  const std::int64_t dead_code_tens = dead_code_count / 10 - (dead_code_count % 10 < 0 ? 1 : 0);
  const std::int64_t score = 100 - 10 * std::min<std::int64_t>(circular_deps_count, 3) -
                             std::min<std::int64_t>(dead_code_tens, 20);
  // 4.-5.
  Value issues = Value::object();
  issues["circular_dependencies"] = circular_deps_count;
  issues["dead_code"] = dead_code_count;
  QualityScore quality = Value::object();
  quality["score"] = score;
  quality["grade"] = grade_of(score);
  quality["issues"] = std::move(issues);
  return quality;
}

QualityScanResult _quality_scan_with(od::IDiscovery& discovery, od::IDiscovery& history,
                                     const fs::path& data_dir) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 4. Meanwhile: the file and the component hotspots.
  std::future<std::pair<Value, Value>> asked = std::async(std::launch::async, [&history] {
    Value files =
        _list_if_succeeded(history.get_hotspots({.since = "30d", .limit = 30}), "hotspots");
    Value components = _list_if_succeeded(
        history.get_hotspots({.since = "30d", .group_by = "component", .limit = 20}), "hotspots");
    return std::pair{std::move(files), std::move(components)};
  });
  // 2.
  const Value cycles =
      _list_if_succeeded(discovery.find_circular_dependencies({.level = "component"}), "cycles");
  // 3. What the tool says of dead code it could not work out is kept with it: a score without
  // it must not read as a clean one.
  const od::QueryResult dead_answer = discovery.get_dead_code({.limit = 100});
  Completeness completeness;
  completeness.add("dead code", dead_answer);
  Value dead_code = Value::array();
  for (const Value& item : _list_if_succeeded(dead_answer, "symbols")) {
    dead_code.push_back(_pick_members(item, {"name", "file", "fqn", "kind"}));
  }
  const auto [file_hotspots, component_hotspots] = asked.get();
  // 5.
  const QualityScore quality = _calculate_quality_score(
      static_cast<std::int64_t>(cycles.size()), static_cast<std::int64_t>(dead_code.size()));
  // 6.
  Value hotspots = Value::object();
  hotspots["files"] = _first_items(file_hotspots, 30);
  hotspots["components"] = _first_items(component_hotspots, 20);
  Value report = Value::object();
  report["circular_dependencies"] = counted(cycles.size(), "cycles", _first_items(cycles, 20));
  report["dead_code"] = counted(dead_code.size(), "symbols", _first_items(dead_code, 50));
  report["hotspots"] = std::move(hotspots);
  report["quality_score"] = quality;
  completeness.describe(report);
  _write_json(report, data_dir / QUALITY_REPORT);
  // 7.
  Value result = Value::object();
  result["success"] = true;
  result["circular_dependencies"] = cycles.size();
  result["dead_code_symbols"] = dead_code.size();
  result["hotspots"] = file_hotspots.size();
  result["quality_score"] = quality;
  result["output"] = _report_path(data_dir, QUALITY_REPORT);
  completeness.describe(result);
  return result;
}

QualityScanResult quality_scan(const fs::path& project_path, const fs::path& data_dir,
                               const OstrelMode& mode) {
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  od::OstrelDiscovery history(project_path, od::DEFAULT_TIMEOUT, mode);
  return _quality_scan_with(discovery, history, data_dir);
}

}  // namespace plovet::core::ostrel_scans
