// The category scan: the project's classes sorted into fixed architectural categories by their
// names, and the class search that the pattern discovery scan shares.

#include <string>
#include <unordered_set>

#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;

namespace {

// One category's records, each "fqn" once, and its distinct files, both in first-seen order.
class CategoryEntry {
 public:
  // `files_keep_missing` decides whether a null or empty "file" still enters the files list. The
  // category scan passes true and the pattern discovery scan false, so a record with "file": ""
  // lists "" in the first and nothing in the second.
  explicit CategoryEntry(bool files_keep_missing) : files_keep_missing_(files_keep_missing) {}

  void add(const Value& symbol) {
    // Every record gets all five members, with the missing ones as null, so a symbol without
    // "line" still shows "line": null in the report.
    Value record = _pick_members(symbol, {"name", "fqn", "file", "line", "kind"});
    // The text form tells every JSON value apart, null included.
    if (!fqns_.insert(record["fqn"].dump()).second) return;
    // Reached only for a new fqn. Records without "fqn" all dump as "null", so only the first of
    // them is kept.
    const Value& file = record["file"];
    const bool listed = files_keep_missing_ || (!file.is_null() && file != "");
    // Files are compared by their JSON text too, so each distinct file appears once, in the order
    // first met.
    if (listed && seen_files_.insert(file.dump()).second) files_.push_back(file);
    symbols_.push_back(std::move(record));
  }

  bool empty() const { return symbols_.empty(); }
  std::size_t count() const { return symbols_.size(); }

  Value to_value() const {
    Value entry = Value::object();
    entry["count"] = symbols_.size();
    // The list is cut at 50 records while "count" keeps the full number: 120 matches give count
    // 120 and 50 symbols.
    entry["symbols"] = _first_items(symbols_, 50);
    entry["files"] = files_;
    return entry;
  }

 private:
  bool files_keep_missing_;
  Value symbols_ = Value::array();
  Value files_ = Value::array();
  // These only filter repeats; the order of records and files comes from the lists above.
  std::unordered_set<std::string> fqns_;
  std::unordered_set<std::string> seen_files_;
};

}  // namespace

// Built once, on the first call. Its order is the order of the searches and of
// _default_category_names: 12 categories with 39 patterns in all, each passed unchanged as a class
// search query.
const CategoryTable& CATEGORY_PATTERNS() {
  static const CategoryTable table{
      {"controllers", {"%Controller", "%Controllers", "%Handler", "%Handlers"}},
      {"services", {"%Service", "%Services", "%Manager", "%Managers"}},
      {"repositories", {"%Repository", "%Repositories", "%Repo", "%Store", "%Dao"}},
      {"models", {"%Model", "%Entity", "%Dto", "%DTO"}},
      {"utils", {"%Util", "%Utils", "%Helper", "%Helpers"}},
      {"middleware", {"%Middleware", "%Filter", "%Interceptor"}},
      {"validators", {"%Validator", "%Validators", "%Schema"}},
      {"exceptions", {"%Exception", "%Error", "%Errors"}},
      {"interfaces", {"I%", "%Interface", "%Contract"}},
      {"factories", {"%Factory", "%Builder"}},
      {"providers", {"%Provider", "%Providers"}},
      {"guards", {"%Guard", "%Guards"}},
  };
  return table;
}

Value _default_category_names() {
  Value names = Value::array();
  for (const auto& [name, patterns] : CATEGORY_PATTERNS()) names.push_back(name);
  return names;
}

// Each pattern is a class search of at most 100 results. A failed search is skipped without
// touching the completeness, and a category with no records is left out. total_symbols adds each
// kept category's full count, so a class found under two categories counts twice.
CategorySearch _search_categories(od::IDiscovery& discovery, const CategoryTable& table,
                                  bool files_keep_missing) {
  CategorySearch search;
  search.categories = Value::object();
  for (const auto& [name, patterns] : table) {
    CategoryEntry entry(files_keep_missing);
    for (const std::string& pattern : patterns) {
      const od::QueryResult found =
          discovery.search_symbols({.query = pattern, .kind = "class", .limit = 100});
      if (!_succeeded(found)) continue;
      search.completeness.add("classes", found);
      // _answer_list throws TypeError when the data or its "symbols" has the wrong shape, ending
      // the scan before a report is written.
      for (const Value& symbol : _answer_list(found, "symbols")) entry.add(symbol);
    }
    if (entry.empty()) continue;
    search.categories[name] = entry.to_value();
    search.total_symbols += static_cast<std::int64_t>(entry.count());
  }
  return search;
}

CategoryScanResult _category_scan_with(od::IDiscovery& discovery, const fs::path& data_dir) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 2.-3.
  CategorySearch search = _search_categories(discovery, CATEGORY_PATTERNS(), true);
  // 4.-5.
  Value dependencies = _list_if_succeeded(discovery.get_dependencies(), "dependencies");
  Value components = _list_if_succeeded(discovery.get_components(), "components");
  // 6.
  const std::size_t categories_found = search.categories.size();
  const std::size_t component_count = components.size();
  Value report = Value::object();
  report["categories"] = std::move(search.categories);
  report["total_symbols"] = search.total_symbols;
  report["components"] = std::move(components);
  report["dependencies"] = std::move(dependencies);
  report["patterns_searched"] = _default_category_names();
  // The completeness members go after the fixed ones, and nothing is added when it is empty.
  search.completeness.describe(report);
  // The pattern discovery scan writes the same file, so whichever scan runs last decides its
  // contents.
  _write_json(report, data_dir / CATEGORY_REPORT);
  // 7.
  Value result = Value::object();
  result["success"] = true;
  result["categories_found"] = categories_found;
  result["total_symbols"] = search.total_symbols;
  result["components"] = component_count;
  result["output"] = _report_path(data_dir, CATEGORY_REPORT);
  search.completeness.describe(result);
  return result;
}

CategoryScanResult category_scan(const fs::path& project_path, const fs::path& data_dir,
                                 const OstrelMode& mode) {
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  return _category_scan_with(discovery, data_dir);
}

}  // namespace plovet::core::ostrel_scans
