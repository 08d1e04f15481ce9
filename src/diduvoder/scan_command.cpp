#include "scan_command.hpp"

#include <algorithm>
#include <exception>
#include <future>
#include <sstream>
#include <vector>

#include <fmt/core.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"
#include "plovet/core/ostrel_shared_answers.hpp"

namespace diduvoder::scan {
namespace {

using plovet::base::Value;
namespace scans = plovet::core::ostrel_scans;
using scans::_succeeded;

// The text form of the member `key` of `result` ("None" when it is missing).
std::string figure(const Value& result, std::string_view key) {
  return plovet::base::text_form(plovet::base::member_or(result, key, nullptr));
}

// One scan: how it runs and how its success record reads in one line.
struct ScanEntry {
  std::string_view name;
  Value (*run)(const ScanRequest& request);
  std::string (*summary)(const Value& result);
};

// In the order of SCAN_NAMES.
const ScanEntry kScans[] = {
    {"status",
     [](const ScanRequest& r) { return scans::ostrel_scan(r.project_path, r.data_dir, r.mode); },
     [](const Value& s) {
       // A list cut at its page limit says how many files it left out.
       const std::string files =
           s.contains("files_total")
               ? fmt::format("{} of {} files listed", figure(s, "files_enumerated"),
                             figure(s, "files_total"))
               : fmt::format("{} files", figure(s, "files_enumerated"));
       return fmt::format("{}, {} components, primary language {} (mode {})", files,
                          figure(s, "components_detected"), figure(s, "primary_language"),
                          figure(s, "mode"));
     }},
    {"categories",
     [](const ScanRequest& r) { return scans::category_scan(r.project_path, r.data_dir, r.mode); },
     [](const Value& s) {
       return fmt::format("{} categories, {} classes, {} components", figure(s, "categories_found"),
                          figure(s, "total_symbols"), figure(s, "components"));
     }},
    {"category-patterns",
     [](const ScanRequest& r) {
       return scans::category_patterns_scan(r.project_path, r.data_dir, r.mode);
     },
     [](const Value& s) {
       return fmt::format("{} naming patterns, {} categories, {} classes",
                          figure(s, "patterns_discovered"), figure(s, "categories_found"),
                          figure(s, "total_symbols"));
     }},
    {"deep-dive",
     [](const ScanRequest& r) {
       return scans::deep_dive_scan(r.project_path, r.data_dir, r.files, r.fqns, r.mode);
     },
     [](const Value& s) {
       return fmt::format("{} files and {} symbols in the report ({} and {} analysed again)",
                          figure(s, "files_analyzed"), figure(s, "symbols_analyzed"),
                          figure(s, "files_merged"), figure(s, "symbols_merged"));
     }},
    {"config",
     [](const ScanRequest& r) { return scans::config_scan(r.project_path, r.data_dir, r.mode); },
     [](const Value& s) {
       return fmt::format("{} configuration files of {} kinds", figure(s, "config_files_found"),
                          figure(s, "categories"));
     }},
    {"tests",
     [](const ScanRequest& r) { return scans::run_test_scan(r.project_path, r.data_dir, r.mode); },
     [](const Value& s) {
       return fmt::format("{} test files, {} test classes, {} coverage mappings",
                          figure(s, "test_files_found"), figure(s, "test_classes_found"),
                          figure(s, "coverage_mappings"));
     }},
    {"quality",
     [](const ScanRequest& r) { return scans::quality_scan(r.project_path, r.data_dir, r.mode); },
     [](const Value& s) {
       const Value score = plovet::base::member_or(s, "quality_score", Value::object());
       return fmt::format("score {} ({}), {} cycles, {} dead-code symbols, {} hotspots",
                          figure(score, "score"), figure(score, "grade"),
                          figure(s, "circular_dependencies"), figure(s, "dead_code_symbols"),
                          figure(s, "hotspots"));
     }},
};

const ScanEntry* find_scan(std::string_view name) {
  for (const ScanEntry& scan : kScans)
    if (scan.name == name) return &scan;
  return nullptr;
}

const ScanEntry& entry(std::string_view name) {
  if (const ScanEntry* scan = find_scan(name)) return *scan;
  throw plovet::base::ValueError(fmt::format("unknown scan '{}'", name));
}

// `text` as one line: its lines trimmed and joined by single blanks, empty ones left out.
std::string one_line(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : plovet::base::split_lines(text)) {
    std::string trimmed = plovet::base::trim(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return plovet::base::join(lines, " ");
}

// `names` without repeats, in first-seen order.
std::vector<std::string> distinct(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names)
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
  return kept;
}

// What a deep-dive that wrote its report adds to its summary line about the names it was given:
// read back from the report, as the record only counts entries. "" when there were no names or
// the report cannot be read (another run may be replacing it; the line is only a hint).
std::string deep_dive_note(const ScanRequest& request, const Value& result) {
  if (!request.fqns || request.fqns->empty() || !_succeeded(result)) return "";
  const Value* output = plovet::base::lookup(result, "output");
  if (output == nullptr || !output->is_string()) return "";
  try {
    const Value report = plovet::base::pyjson::loads(plovet::base::fsx::read_text(
        output->get<std::string>(), plovet::core::layout::MAX_REPORT_SIZE));
    return unknown_names_note(unknown_names(report, *request.fqns), distinct(*request.fqns).size());
  } catch (const std::exception&) {
    return "";
  }
}

// Runs one scan; an error it throws becomes its failure record.
Value run_one(const ScanEntry& scan, const ScanRequest& request, std::ostream& log) {
  Value result;
  try {
    result = scan.run(request);
  } catch (const std::exception& e) {
    result = Value::object();
    result["success"] = false;
    result["error"] = e.what();
  }
  log << scan_summary(scan.name, result);
  if (scan.name == "deep-dive") log << deep_dive_note(request, result);
  log << '\n';
  log.flush();
  return result;
}

// The lanes `all` runs side by side once status has run alone (its first question brings the
// index up to date, which on the command line a process does holding the index's lock, so a
// question asked meanwhile would find no ready index), each lane's scans in turn. categories
// and category-patterns write the same report, so they share a lane, in the order of SCAN_NAMES;
// no other scan reads or writes the report of another.
constexpr std::string_view kFirstScan = "status";
const std::vector<std::vector<std::string_view>> kLanes = {
    {"categories", "category-patterns"}, {"deep-dive"}, {"config"}, {"tests"}, {"quality"}};

// A scan's record and the line it wrote for the log.
struct Outcome {
  Value result;
  std::string line;
};

// Runs every scan of kScans: kFirstScan, then the lanes of kLanes side by side. The scans wait
// mostly on the code index (a daemon serves several questions at once; on the command line each
// is a process), so `all` takes about as long as its longest lane instead of the sum of its
// scans. Each scan's line goes to `log` once it and every scan before it in kScans are done, so
// the log reads as when they ran in turn. Returns the records by scan name, in kScans' order.
Value run_all(const ScanRequest& request, std::ostream& log, bool& all_succeeded) {
  std::vector<std::promise<Outcome>> outcomes(std::size(kScans));
  std::vector<std::future<Outcome>> ready;  // taken before any lane can set its value
  for (auto& outcome : outcomes) ready.push_back(outcome.get_future());
  auto place = [](std::string_view name) {
    return static_cast<std::size_t>(&entry(name) - kScans);
  };
  auto run_lane = [&](const std::vector<std::string_view>& lane) {
    for (std::string_view name : lane) {
      std::promise<Outcome>& outcome = outcomes[place(name)];
      try {
        std::ostringstream line;
        Value result = run_one(entry(name), request, line);
        outcome.set_value({std::move(result), line.str()});
      } catch (...) {
        outcome.set_exception(std::current_exception());
      }
    }
  };
  run_lane({kFirstScan});
  std::vector<std::future<void>> lanes;
  for (const auto& lane : kLanes)
    lanes.push_back(std::async(std::launch::async, [&run_lane, &lane] { run_lane(lane); }));
  Value printed = Value::object();
  for (std::size_t i = 0; i < std::size(kScans); ++i) {
    Outcome done = ready[i].get();
    log << done.line;
    log.flush();
    all_succeeded = all_succeeded && _succeeded(done.result);
    printed[std::string(kScans[i].name)] = std::move(done.result);
  }
  return printed;
}

}  // namespace

void print_record(const Value& record, std::ostream& out) {
  plovet::base::pyjson::dump(record, out, 2);
  out << '\n';
  out.flush();
}

std::string scan_summary(std::string_view scan, const Value& result) {
  if (!_succeeded(result))
    return fmt::format("{}: failed: {}", scan, one_line(figure(result, "error")));
  const ScanEntry* known = find_scan(scan);
  std::string line = fmt::format("{}: {}", scan, known ? known->summary(result) : "done");
  // What the scan could not count, so that a count of none is not taken for a complete one.
  if (const Value* note = plovet::base::lookup(result, "coverage_note"); note && note->is_string())
    line += "; " + one_line(note->get<std::string>());
  return line;
}

std::string failure_line(const Value& record) {
  return "Error: " + one_line(figure(record, "error"));
}

std::vector<std::string> unknown_names(const Value& report, const std::vector<std::string>& fqns) {
  std::vector<std::string> unknown;
  const Value* symbols = plovet::base::lookup(report, "symbols");
  for (const std::string& fqn : distinct(fqns)) {
    const Value* entry = symbols != nullptr ? plovet::base::lookup(*symbols, fqn) : nullptr;
    const Value* impact = entry != nullptr ? plovet::base::lookup(*entry, "impact") : nullptr;
    const Value* found = impact != nullptr ? plovet::base::lookup(*impact, "found") : nullptr;
    if (found != nullptr && *found == false) unknown.push_back(fqn);
  }
  return unknown;
}

std::string unknown_names_note(const std::vector<std::string>& unknown, size_t given) {
  if (unknown.empty()) return "";
  constexpr size_t kShown = 5;
  std::vector<std::string> shown(unknown.begin(),
                                 unknown.begin() + std::min(unknown.size(), kShown));
  if (unknown.size() > kShown) shown.emplace_back("...");
  return fmt::format("; {} of {} names unknown to the index ({}); look names up with: {}",
                     unknown.size(), given, plovet::base::join(shown, ", "),
                     plovet::core::layout::command_line("query search-symbols --query <Name>"));
}

int run_scans(const ScanRequest& request, std::ostream& out, std::ostream& log) {
  Value printed;
  bool all_succeeded = true;
  if (request.scan == ALL_SCANS) {
    // The scans ask many of the same questions; each is asked once in the run.
    plovet::core::ostrel_discovery::SharedAnswers shared;
    printed = run_all(request, log, all_succeeded);
  } else {
    printed = run_one(entry(request.scan), request, log);
    all_succeeded = _succeeded(printed);
  }
  print_record(printed, out);
  return all_succeeded ? 0 : 1;
}

}  // namespace diduvoder::scan
