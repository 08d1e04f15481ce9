// The category pattern discovery scan: naming patterns and file patterns of the whole project,
// with categories made from the most frequent class-name suffixes searched beside the fixed ones.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "plovet/base/tally.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/naming.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;

namespace {

// The scans' naming limits: census's word lengths, no greatest prefix length, longer count
// objects.
constexpr naming::NamingLimits kLimits{
    .min_occurrences = MIN_PATTERN_OCCURRENCES,
    .min_length = MIN_PATTERN_LENGTH,
    .max_length = MAX_PATTERN_LENGTH,
    .max_prefix_length = std::nullopt,
    .suffix_counts_size = 30,
    .prefix_counts_size = 20,
};

// The symbol kinds whose names are counted, in search order.
constexpr std::array<std::string_view, 3> kCountedKinds{"class", "interface", "type"};

// 2. Every symbol of the counted kinds; a failed search adds nothing.
Value all_symbols_of(od::IDiscovery& discovery) {
  // The three searches are joined in kind order and duplicates are not removed, so a symbol
  // returned under two kinds is counted twice by the naming patterns.
  Value symbols = Value::array();
  for (std::string_view kind : kCountedKinds) {
    const od::QueryResult found =
        discovery.search_symbols({.query = "%", .kind = std::string(kind), .limit = 500});
    // `found` is const, so _list_if_succeeded returns a copy of the list, and its items can be
    // moved out.
    for (Value& symbol : _list_if_succeeded(found, "symbols")) symbols.push_back(std::move(symbol));
  }
  return symbols;
}

// Lower-cased, so "Service" and "SERVICE" give the same key, "discovered_service".
std::string discovered_key(const std::string& suffix) {
  return "discovered_" + plovet::base::to_lower(suffix);
}

// 7.-8. The fixed categories, then one per leading suffix word whose key is still free.
CategoryTable categories_to_search(const Value& suffixes) {
  // A copy, so the shared table is never changed. The fixed categories come first and are searched
  // first.
  CategoryTable all_patterns = CATEGORY_PATTERNS();
  for (const Value& word : _first_items(suffixes, MAX_DISCOVERED_CATEGORIES)) {
    const std::string suffix = word.get<std::string>();
    std::string key = discovered_key(suffix);
    // No fixed key begins with "discovered_", so only an earlier suffix that differs only in case
    // can take a key. The later suffix is then not searched.
    const bool taken = std::any_of(all_patterns.begin(), all_patterns.end(),
                                   [&](const auto& category) { return category.first == key; });
    // The pattern keeps the suffix's own case: "Service" is searched as "%Service".
    if (!taken) all_patterns.push_back({std::move(key), {"%" + suffix}});
  }
  return all_patterns;
}

// One name per leading suffix word, so two words that differ only in case give the name twice.
Value discovered_names(const Value& suffixes) {
  Value names = Value::array();
  for (const Value& word : _first_items(suffixes, MAX_DISCOVERED_CATEGORIES)) {
    names.push_back(discovered_key(word.get<std::string>()));
  }
  return names;
}

Value pattern_discovery(const Value& component_patterns) {
  Value discovery = Value::object();
  discovery["mode"] = "generic";
  // at() throws when the naming result lacks a member. The report keeps the members in the order
  // they are set here.
  discovery["total_symbols_analyzed"] = component_patterns.at("total_analyzed");
  for (const char* key : {"suffixes", "prefixes", "suffix_counts", "prefix_counts"}) {
    discovery[key] = component_patterns.at(key);
  }
  return discovery;
}

}  // namespace

std::vector<std::string> _split_pascal_case(std::string_view name) {
  return naming::split_words(name);
}

std::optional<std::string> _extract_suffix(std::string_view name) {
  return naming::suffix_word(name, kLimits);
}

std::optional<std::string> _extract_prefix(std::string_view name) {
  return naming::prefix_word(name, kLimits);
}

Value _detect_component_patterns(const Value& symbols) {
  // Through kLimits, suffix_counts holds up to 30 words and prefix_counts up to 20.
  return naming::component_patterns(symbols, kLimits);
}

Value _detect_file_extension_patterns(const Value& files) {
  // Each record goes through _file_facts, which throws TypeError on a record of the wrong shape. A
  // file with no extension or no language adds nothing to that tally.
  base::Tally ext_counts;
  base::Tally lang_counts;
  for (const Value& record : files) {
    const FileFacts facts = _file_facts(record);
    if (!facts.extension.empty()) ext_counts.add(facts.extension);
    if (facts.language) lang_counts.add(*facts.language);
  }
  Value patterns = Value::object();
  // Only the 20 most frequent extensions and the 10 most frequent languages are kept.
  patterns["extensions"] = _counts_object(ext_counts, 20);
  patterns["languages"] = _counts_object(lang_counts, 10);
  return patterns;
}

CategoryPatternsScanResult _category_patterns_scan_with(od::IDiscovery& discovery,
                                                        const fs::path& data_dir) {
  // 1.
  if (!_index_usable(discovery)) return ScanFailure();
  // 2.-5.
  const Value component_patterns = _detect_component_patterns(all_symbols_of(discovery));
  // A failed listing gives an empty list, and so empty extension and language counts.
  const Value files = _list_if_succeeded(discovery.list_files({.include_stats = true}), "files");
  Value file_patterns = _detect_file_extension_patterns(files);
  // 6.-9.
  const Value& suffixes = component_patterns.at("suffixes");
  // Passing false keeps records whose file is null or "" out of each category's files. The table
  // adds categories for the first MAX_DISCOVERED_CATEGORIES leading suffixes only.
  CategorySearch search = _search_categories(discovery, categories_to_search(suffixes), false);
  // 10.-11.
  Value components = _list_if_succeeded(discovery.get_components(), "components");
  Value dependencies = _list_if_succeeded(discovery.get_dependencies(), "dependencies");
  // 12.
  const std::size_t categories_found = search.categories.size();
  const std::size_t component_count = components.size();
  Value report = Value::object();
  report["pattern_discovery"] = pattern_discovery(component_patterns);
  report["file_patterns"] = std::move(file_patterns);
  report["categories"] = std::move(search.categories);
  report["total_category_symbols"] = search.total_symbols;
  report["components"] = std::move(components);
  report["dependencies"] = std::move(dependencies);
  report["default_patterns_searched"] = _default_category_names();
  report["discovered_patterns_searched"] = discovered_names(suffixes);
  search.completeness.describe(report);
  // The category scan writes the same file, so the scan that runs last decides the report's
  // layout.
  _write_json(report, data_dir / CATEGORY_REPORT);
  // 13.
  Value result = Value::object();
  result["success"] = true;
  // Counts every leading suffix and prefix, not only those made into categories: 20 suffixes and 2
  // prefixes give 22 even though only 15 categories are searched.
  result["patterns_discovered"] = suffixes.size() + component_patterns.at("prefixes").size();
  result["categories_found"] = categories_found;
  result["total_symbols"] = search.total_symbols;
  result["components"] = component_count;
  result["output"] = _report_path(data_dir, CATEGORY_REPORT);
  search.completeness.describe(result);
  return result;
}

CategoryPatternsScanResult category_patterns_scan(const fs::path& project_path,
                                                  const fs::path& data_dir,
                                                  const OstrelMode& mode) {
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  return _category_patterns_scan_with(discovery, data_dir);
}

}  // namespace plovet::core::ostrel_scans
