// The index status scan: the index's state, the file manifest and the technology stack.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "plovet/base/fsx.hpp"
#include "plovet/base/tally.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"

namespace plovet::core::ostrel_scans {

namespace od = ostrel_discovery;
using plovet::base::member_or;
using plovet::base::Tally;

namespace {

// ---------------------------------------------------------------------------------------------
// Technology stack
// ---------------------------------------------------------------------------------------------

// Index languages that are not programming languages (exact names).
constexpr std::array<std::string_view, 5> kNonProgrammingLanguages{"json", "yaml", "markdown",
                                                                   "html", "css"};

// The build-manifest text of a lower-case file name; the first row that fits decides, "" none.
std::string indicator_of(const std::string& lower_name) {
  // Only ".csproj" is a suffix test; every other row needs the whole name, so "dockerfile.dev"
  // matches nothing. Fixed names come back in their usual capitals ("cargo.toml" gives "Cargo.toml
  // (Rust)"), while .csproj, pyproject.toml and setup.py echo the lower-cased name, so
  // "MyApp.CSPROJ" lowered gives "myapp.csproj (.NET)".
  if (lower_name == "package.json") return "package.json (Node.js)";
  if (lower_name.ends_with(".csproj")) return lower_name + " (.NET)";
  if (lower_name == "pom.xml") return "pom.xml (Java/Maven)";
  if (lower_name == "build.gradle") return "build.gradle (Java/Gradle)";
  if (lower_name == "pyproject.toml" || lower_name == "setup.py") return lower_name + " (Python)";
  if (lower_name == "cargo.toml") return "Cargo.toml (Rust)";
  if (lower_name == "go.mod") return "go.mod (Go)";
  if (lower_name == "dockerfile") return "Dockerfile (Docker)";
  return "";
}

// The framework labels of the languages and extensions seen, rule by rule.
Value frameworks_of(const Tally& lang_counts, const Tally& ext_counts) {
  // A rule fires on either signal, the index language or the extension, so a ".cs" record with no
  // language still yields ".NET".
  auto seen = [&](std::string_view language, std::string_view extension) {
    return lang_counts.count(language) > 0 || ext_counts.count(extension) > 0;
  };
  // Each rule is tested once, in this order, so each label appears at most once and the arrays
  // keep rule order.
  Value backend = Value::array();
  Value frontend = Value::array();
  if (seen("csharp", ".cs")) backend.push_back(".NET");
  if (seen("java", ".java")) backend.push_back("Java");
  if (seen("python", ".py")) backend.push_back("Python");
  if (seen("go", ".go")) backend.push_back("Go");
  // The "typescript" language alone is enough for React, not only a ".tsx" file. When React fires,
  // ".ts" files no longer add a backend "TypeScript", so "App.tsx" plus "api.ts" yields only
  // "TypeScript/React".
  const bool react = seen("typescript", ".tsx");
  if (react) frontend.push_back("TypeScript/React");
  if (!react && ext_counts.count(".ts") > 0) backend.push_back("TypeScript");
  // Vue and Svelte are decided by extension only; no language name is checked for them.
  if (ext_counts.count(".vue") > 0) frontend.push_back("Vue.js");
  if (ext_counts.count(".svelte") > 0) frontend.push_back("Svelte");
  Value frameworks = Value::object();
  frameworks["backend"] = std::move(backend);
  frameworks["frontend"] = std::move(frontend);
  return frameworks;
}

// Keeps only the keys, in the tally's entry order, and drops the counts.
Value names_of(const Tally& tally) {
  Value names = Value::array();
  for (const auto& [name, count] : tally.entries()) names.push_back(name);
  return names;
}

// ---------------------------------------------------------------------------------------------
// The scan's records
// ---------------------------------------------------------------------------------------------

Value failure_record(Value error, std::string_view mode) {
  // The one shape every failure return shares; `error` is taken as a Value so it can carry
  // whatever the tool put in its "error" member.
  Value failure = Value::object();
  failure["success"] = false;
  failure["error"] = std::move(error);
  failure["mode"] = mode;
  return failure;
}

// The failure record of an unusable index, or nullopt when the index can be used.
std::optional<Value> availability_failure(const Value& availability) {
  // A failed availability check yields a default message when the answer has no "error" member.
  // The mode is "none" because no query has run yet.
  if (!_succeeded(availability)) {
    return failure_record(member_or(availability, "error", "talmeq-ostrel not available"), "none");
  }
  // A missing "ready" member counts as not ready. A missing "status" goes through text_form, which
  // the tests show as "None", giving "Index not ready. Status: None".
  if (!plovet::base::truthy(member_or(availability, "ready", false))) {
    const std::string status = plovet::base::text_form(member_or(availability, "status", nullptr));
    return failure_record("Index not ready. Status: " + status, "none");
  }
  return std::nullopt;
}

// The tool's own count of the files the listing covers ("total_count" of the paged answer), or 0.
std::size_t listed_total(const od::QueryResult& listing) {
  // A missing or non-object "data", a non-integer total or a total of 0 or less all give 0, so a
  // caller comparing against the records received never sees a cut list in those cases.
  const Value data = member_or(listing, "data", Value::object());
  const Value total = data.is_object() ? member_or(data, "total_count", 0) : Value(0);
  return total.is_number_integer() && total.get<long long>() > 0
             ? static_cast<std::size_t>(total.get<long long>())
             : 0;
}

// The indexed counts are copied from the availability answer, defaulting to 0. The cache keeps the
// raw component records next to the bare `names`, and `file_count` is the number of records
// received, not the index total.
Value status_report(const std::string& mode, const Value& availability, const Value& names,
                    const Value& components, std::size_t file_count, std::size_t endpoint_count) {
  Value cache = Value::object();
  cache["components"] = components;
  cache["file_count"] = file_count;
  cache["api_endpoints_count"] = endpoint_count;
  Value report = Value::object();
  report["mode"] = mode;
  report["indexed_files"] = member_or(availability, "files_indexed", 0);
  report["indexed_symbols"] = member_or(availability, "symbols_indexed", 0);
  report["components"] = names;
  report["discovery_cache"] = std::move(cache);
  return report;
}

// Each record is cut to three members: a missing language becomes null and a missing symbol_count
// becomes 0. `total_files` counts the records received, even when the listing was cut. The project
// path goes through fsx::resolve, which the tests show gives an absolute path with symlinks
// resolved.
Value manifest_report(const fs::path& project_path, const Value& files) {
  Value entries = Value::array();
  for (const Value& record : files) {
    Value entry = Value::object();
    entry["path"] = _record_member(record, "path", "");
    entry["language"] = _record_member(record, "language");
    entry["symbol_count"] = _record_member(record, "symbol_count", 0);
    entries.push_back(std::move(entry));
  }
  Value manifest = Value::object();
  manifest["project_path"] = plovet::base::fsx::resolve(project_path).string();
  manifest["total_files"] = files.size();
  manifest["files"] = std::move(entries);
  manifest["source"] = "talmeq-ostrel";
  return manifest;
}

}  // namespace

// One pass over the records tallies extensions and languages and collects build-manifest
// indicators. Indicators are kept once per text and capped at 20, so three "package.json" files
// give one entry. The linear std::find stays cheap because the list never grows past 20.
TechStack _extract_tech_stack(const Value& files) {
  // 1.-2.
  Tally ext_counts;
  Tally lang_counts;
  Value indicators = Value::array();
  for (const Value& record : files) {
    const FileFacts facts = _file_facts(record);
    // Names without an extension ("Makefile", ".gitignore") add nothing to the extension tally,
    // and records without a language add nothing to the language tally.
    if (!facts.extension.empty()) ext_counts.add(facts.extension);
    if (facts.language) lang_counts.add(*facts.language);
    const std::string indicator = indicator_of(plovet::base::to_lower(facts.name));
    if (!indicator.empty() && indicators.size() < 20 &&
        std::find(indicators.begin(), indicators.end(), indicator) == indicators.end()) {
      indicators.push_back(indicator);
    }
  }
  // 3.-5.
  Tally prog_langs;
  // The exclusion is an exact, case-sensitive match, so "JSON" counts as a programming language
  // while "json" does not. The counts carry over so the ranking below works on them.
  for (const auto& [name, count] : lang_counts.entries()) {
    if (std::find(kNonProgrammingLanguages.begin(), kNonProgrammingLanguages.end(), name) ==
        kNonProgrammingLanguages.end()) {
      prog_langs.add(name, count);
    }
  }
  // On equal counts the first-seen language wins, as the tests show: ruby 2 and go 2 gives ruby.
  const auto primary = prog_langs.most_common(1);
  // 6.
  TechStack stack = Value::object();
  // When every language is a data language, the list falls back to all counted names, but the
  // primary stays "unknown" because `primary` came from the empty filtered tally.
  stack["languages"] = names_of(prog_langs.empty() ? lang_counts : prog_langs);
  stack["primary_language"] = primary.empty() ? "unknown" : primary.front().first;
  stack["frameworks"] = frameworks_of(lang_counts, ext_counts);
  // Always an empty array.
  stack["build_tools"] = Value::array();
  stack["indicators_found"] = std::move(indicators);
  // The caps are 20 extensions and 10 languages; the tests show the most frequent entry first and
  // ties kept in first-seen order.
  stack["extension_counts"] = _counts_object(ext_counts, 20);
  stack["language_counts"] = _counts_object(lang_counts, 10);
  return stack;
}

// The queries run in a fixed order: availability, components, file listing, endpoints. An unusable
// index returns before any other query, and nothing is written until all answers are in and the
// records are built, so a failure or a wrongly shaped answer leaves the data directory untouched.
OstrelScanResult _ostrel_scan_with(od::IDiscovery& discovery, const fs::path& project_path,
                                   const fs::path& data_dir) {
  // 2.
  const Value availability = discovery.check_availability();
  if (auto failure = availability_failure(availability)) return std::move(*failure);
  // 3.
  const Value components = _list_if_succeeded(discovery.get_components(), "components");
  Value names = Value::array();
  for (const Value& component : components) names.push_back(_record_member(component, "name", ""));
  // 4.-5.
  const od::QueryResult listing = discovery.list_files({.include_stats = true});
  // A failed listing is the only failure after the availability check. Its mode is the fixed
  // "cli", not the discovery's effective mode.
  if (!_succeeded(listing)) {
    return failure_record(member_or(listing, "error", "Failed to list files"), "cli");
  }
  const Value files = _answer_list(listing, "files");
  // 6.
  const std::size_t endpoint_count =
      _list_if_succeeded(discovery.get_api_endpoints({.limit = 100}), "endpoints").size();
  // 7.-9.
  TechStack stack = _extract_tech_stack(files);
  // The mode is read after all queries, because a fallback during them can change it, and both the
  // status report and the result must show the mode actually used.
  const std::string mode = discovery.effective_mode();
  const Value status =
      status_report(mode, availability, names, components, files.size(), endpoint_count);
  const Value manifest = manifest_report(project_path, files);
  // 10.
  _write_json_together({{&status, data_dir / OSTREL_STATUS_REPORT},
                        {&manifest, data_dir / FILE_MANIFEST_REPORT},
                        {&stack, data_dir / TECH_STACK_REPORT}});
  Value outputs = Value::array();
  // The paths are listed in the same order as the writes above.
  for (const char* name : {OSTREL_STATUS_REPORT, FILE_MANIFEST_REPORT, TECH_STACK_REPORT}) {
    outputs.push_back(_report_path(data_dir, name));
  }
  // 11.
  Value result = Value::object();
  result["success"] = true;
  result["mode"] = mode;
  result["files_enumerated"] = files.size();
  result["components_detected"] = names.size();
  result["primary_language"] = stack["primary_language"];
  result["outputs"] = std::move(outputs);
  // When the paging stopped short of the whole list (at its page limit), how many files the
  // index holds: the summary line says the list was cut; the reports stay as they are.
  if (const auto total = listed_total(listing); total > files.size()) result["files_total"] = total;
  return result;
}

// Builds the real discovery with the default timeout and the given mode, then delegates.
// `_ostrel_scan_with` is the entry the tests drive with a fake.
OstrelScanResult ostrel_scan(const fs::path& project_path, const fs::path& data_dir,
                             const OstrelMode& mode) {
  od::OstrelDiscovery discovery(project_path, od::DEFAULT_TIMEOUT, mode);
  return _ostrel_scan_with(discovery, project_path, data_dir);
}

}  // namespace plovet::core::ostrel_scans
