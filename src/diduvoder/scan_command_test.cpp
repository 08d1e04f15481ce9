/*
 * Tests the one-line scan summaries, the unknown-name helpers and run_scans end to end against a
 * FakeCli whose rules give the reply each index tool returns. The RunScans fixture points each
 * request at a temporary project and at a "data" folder inside a second temporary directory, a
 * folder that is not made beforehand. It runs run_scans into two string streams and splits the log
 * stream into lines. Each end-to-end test installs its rules on a FakeCli before calling run, then
 * checks the JSON printed to out_, the log lines and which report files exist.
 */
#include "scan_command.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace diduvoder::scan {
namespace {

using plovet::base::Value;
using plovet::testing::FakeCli;
using plovet::testing::json;
using plovet::testing::keys_of;
using plovet::testing::TempDir;
using Json = FakeCli::Json;

// Each case gives a scan name, a result record and the exact line scan_summary must return. The
// cases cover every scan of kScans, and status with files_total, which turns "10000 files" into
// "10000 of 11875 files listed". A coverage_note follows after "; " with its line break folded
// away. A record with success false fails, and so does a record with no "success" member at all. A
// name outside kScans, such as "other", gives "done".
TEST(ScanSummary, OneLinePerScanWithItsFigures) {
  struct Case {
    std::string scan;
    std::string record;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"status",
       R"({"success": true, "mode": "mcp", "files_enumerated": 17, "components_detected": 3,
           "primary_language": "python", "outputs": []})",
       "status: 17 files, 3 components, primary language python (mode mcp)"},
      {"status",
       R"({"success": true, "mode": "cli", "files_enumerated": 10000, "components_detected": 3,
           "primary_language": "go", "outputs": [], "files_total": 11875})",
       "status: 10000 of 11875 files listed, 3 components, primary language go (mode cli)"},
      {"categories",
       R"({"success": true, "categories_found": 4, "total_symbols": 12, "components": 2})",
       "categories: 4 categories, 12 classes, 2 components"},
      {"category-patterns",
       R"({"success": true, "patterns_discovered": 6, "categories_found": 5, "total_symbols": 20,
           "components": 2})",
       "category-patterns: 6 naming patterns, 5 categories, 20 classes"},
      {"deep-dive",
       R"({"success": true, "files_analyzed": 3, "symbols_analyzed": 1, "files_merged": 1,
           "symbols_merged": 0})",
       "deep-dive: 3 files and 1 symbols in the report (1 and 0 analysed again)"},
      {"config", R"({"success": true, "config_files_found": 7, "categories": 2})",
       "config: 7 configuration files of 2 kinds"},
      {"tests",
       R"({"success": true, "test_files_found": 2, "test_classes_found": 1,
           "coverage_mappings": 2})",
       "tests: 2 test files, 1 test classes, 2 coverage mappings"},
      {"quality",
       R"({"success": true, "circular_dependencies": 1, "dead_code_symbols": 30, "hotspots": 5,
           "quality_score": {"score": 87, "grade": "B"}})",
       "quality: score 87 (B), 1 cycles, 30 dead-code symbols, 5 hotspots"},
      // What a scan could not count follows its figures, so that none never reads as complete.
      {"quality",
       R"({"success": true, "circular_dependencies": 0, "dead_code_symbols": 0, "hotspots": 0,
           "quality_score": {"score": 100, "grade": "A"},
           "coverage_note": "dead code: nothing is reported\n while files are left out"})",
       "quality: score 100 (A), 0 cycles, 0 dead-code symbols, 0 hotspots; dead code: nothing is "
       "reported while files are left out"},
      {"tests",
       R"({"success": true, "test_files_found": 0, "test_classes_found": 0, "coverage_mappings": 0,
           "unread_languages": ["swift"], "coverage_note": "test classes: no symbols of swift"})",
       "tests: 0 test files, 0 test classes, 0 coverage mappings; test classes: no symbols of "
       "swift"},
      {"config", R"({"success": false, "error": "talmeq-ostrel not available or index not ready"})",
       "config: failed: talmeq-ostrel not available or index not ready"},
      {"status", R"({"error": "no success member"})", "status: failed: no success member"},
      {"other", R"({"success": true})", "other: done"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_summary(c.scan, json(c.record)), c.line);
}

// A project whose index is ready, with an answer for each query the scans make.
std::vector<Json> ready_project() {
  // A rule pairs a tool name with the reply the fake gives. The deep-dive test below also adds a
  // "when" condition and puts that rule ahead of a general rule for the same tool.
  auto rule = [](const char* tool, Json reply) { return Json{{"tool", tool}, {"reply", reply}}; };
  // The index reports ready. The symbol search finds one class, app.UserService, in src/app.py,
  // and the other listing tools answer with empty lists, so every scan can succeed on small
  // counts.
  return {
      rule("index-status", {{"status", "ready"}, {"files_indexed", 2}, {"symbols_indexed", 3}}),
      rule("list-files", {{"files",
                           {{{"path", "src/app.py"}, {"language", "python"}, {"symbol_count", 2}},
                            {{"path", "conf.json"}, {"language", "json"}, {"symbol_count", 0}}}}}),
      rule("search-symbols", {{"symbols",
                               {{{"name", "UserService"},
                                 {"fqn", "app.UserService"},
                                 {"file", "src/app.py"},
                                 {"line", 1},
                                 {"kind", "class"}}}}}),
      rule("get-components", {{"components", Json::array()}}),
      rule("get-dependencies", {{"dependencies", Json::array()}}),
      rule("get-api-endpoints", {{"endpoints", Json::array()}}),
      rule("search-code", {{"matches", Json::array()}}),
      rule("find-circular-dependencies", {{"cycles", Json::array()}}),
      rule("get-dead-code", {{"symbols", Json::array()}}),
      rule("get-hotspots", {{"hotspots", Json::array()}}),
  };
}

class RunScans : public ::testing::Test {
 protected:
  // files and fqns stay unset, so deep-dive runs without names unless a test sets r.fqns itself.
  ScanRequest request(std::string scan) {
    return {.scan = std::move(scan),
            .project_path = project_.path(),
            .data_dir = data_.path() / "data",
            .mode = "cli"};
  }
  int run(const ScanRequest& r) { return run_scans(r, out_, log_); }
  // Each scan line ends in '\n', so splitting on it leaves an empty last piece, which is dropped
  // here.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines = plovet::base::split(log_.str(), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  TempDir project_, data_;
  std::ostringstream out_, log_;
};

// The record's output path equals the data_dir path joined with the report name, taken as a
// string. The log figures are what config_scan reports for ready_project.
TEST_F(RunScans, OneScanPrintsItsRecordAndWritesItsReport) {
  FakeCli fake;
  fake.set_rules(ready_project());
  EXPECT_EQ(run(request("config")), 0);
  const Value printed = json(out_.str());
  EXPECT_EQ(printed["success"], true);
  EXPECT_EQ(printed["output"], (data_.path() / "data" / "config-analysis.json").string());
  EXPECT_EQ(out_.str().back(), '\n');
  EXPECT_TRUE(std::filesystem::is_regular_file(data_.path() / "data" / "config-analysis.json"));
  EXPECT_EQ(log_lines(), std::vector<std::string>{"config: 20 configuration files of 10 kinds"});
}

// Scans after status run side by side in their lanes. The log lines and the record keys must still
// follow SCAN_NAMES, because run_all emits them in kScans order. rfind(prefix, 0) == 0 checks that
// each line starts with "<name>: ".
TEST_F(RunScans, AllRunsTheSevenScansInOrderAndKeysTheirRecordsByName) {
  FakeCli fake;
  fake.set_rules(ready_project());
  EXPECT_EQ(run(request("all")), 0);
  const Value printed = json(out_.str());
  EXPECT_EQ(keys_of(printed), std::vector<std::string>(SCAN_NAMES.begin(), SCAN_NAMES.end()));
  for (const auto& [name, record] : printed.items()) EXPECT_EQ(record["success"], true) << name;
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), SCAN_NAMES.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(std::string(SCAN_NAMES[i]) + ": ", 0), 0u) << lines[i];
  // category-patterns ran after categories, so its layout is the one kept.
  EXPECT_TRUE(plovet::testing::read_report(data_.path() / "data", "category-patterns.json")
                  .contains("pattern_discovery"));
}

// With no rules the index status is unknown, so all seven records fail and the exit code is 1.
// log_lines()[3] is the fourth scan of SCAN_NAMES, deep-dive. The data folder is never made
// because no report gets written.
TEST_F(RunScans, AnUnusableIndexFailsEveryScanAndWritesNothing) {
  FakeCli fake;  // every run answers {}: an index of unknown status
  EXPECT_EQ(run(request("all")), 1);
  const Value printed = json(out_.str());
  ASSERT_EQ(printed.size(), SCAN_NAMES.size());
  for (const auto& [name, record] : printed.items()) EXPECT_EQ(record["success"], false) << name;
  EXPECT_EQ(log_lines()[3], "deep-dive: failed: talmeq-ostrel not available or index not ready");
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "data"));
}

// Writing the config report onto an existing folder throws. run_one turns that into config's
// failure record. quality, in its own lane, still writes quality-gates.json.
TEST_F(RunScans, AScanThatThrowsBecomesAFailureRecordAndTheOthersStillRun) {
  FakeCli fake;
  fake.set_rules(ready_project());
  // A folder where the configuration report goes: writing it fails.
  std::filesystem::create_directories(data_.path() / "data" / "config-analysis.json" / "x");
  EXPECT_EQ(run(request("all")), 1);
  const Value printed = json(out_.str());
  EXPECT_EQ(printed["config"]["success"], false);
  EXPECT_FALSE(printed["config"]["error"].get<std::string>().empty());
  EXPECT_EQ(printed["quality"]["success"], true);
  EXPECT_TRUE(std::filesystem::exists(data_.path() / "data" / "quality-gates.json"));
}

// a.func counts as known because only the impact answer's "found" is read, never the hierarchy
// one. a.Failed has no impact answer and a.Missing has no entry, so neither is counted. A repeated
// a.Gone is reported once. The order follows fqns, not the report.
TEST(UnknownNames, NamesWhoseImpactAnswerFoundNoDefinition) {
  const Value report = json(R"({"files": {}, "symbols": {
      "a.Known": {"fqn": "a.Known", "impact": {"found": true}},
      "a.Gone": {"fqn": "a.Gone", "impact": {"found": false}, "hierarchy": {"found": false}},
      "a.func": {"fqn": "a.func", "impact": {"found": true}, "hierarchy": {"found": false}},
      "a.Failed": {"fqn": "a.Failed"},
      "a.Other": {"fqn": "a.Other", "impact": {"found": false}}}})");
  struct Case {
    std::vector<std::string> fqns;
    std::vector<std::string> unknown;
  };
  const std::vector<Case> cases = {
      {{"a.Known", "a.func"}, {}},
      {{"a.Gone", "a.Known", "a.Gone"}, {"a.Gone"}},
      {{"a.Failed", "a.Missing"}, {}},  // no answer to judge by
      {{"a.Other", "a.Gone"}, {"a.Other", "a.Gone"}},
  };
  for (const Case& c : cases) EXPECT_EQ(unknown_names(report, c.fqns), c.unknown);
  // An array has no "symbols" member, so no name can be judged unknown.
  EXPECT_TRUE(unknown_names(json("[]"), {"a.Gone"}).empty());

  // With six unknown names, five are shown and then "...". The count still says 6.
  EXPECT_EQ(unknown_names_note({}, 3), "");
  const std::string hint = "; look names up with: diduvoder query search-symbols --query <Name>";
  EXPECT_EQ(unknown_names_note({"flask.app.Flask"}, 2),
            "; 1 of 2 names unknown to the index (flask.app.Flask)" + hint);
  EXPECT_EQ(unknown_names_note({"a", "b", "c", "d", "e", "f"}, 6),
            "; 6 of 6 names unknown to the index (a, b, c, d, e, ...)" + hint);
}

// The first rule answers found true only for app.UserService, and the rule after it answers found
// false for any other name. flask.app.Flask is given twice, so distinct counts 2 names, and the
// log says "1 of 2". The note goes only to the log; the record keeps its keys and the exit code
// stays 0.
TEST_F(RunScans, DeepDiveSaysHowManyNamesTheIndexDoesNotKnowAndKeepsItsRecord) {
  FakeCli fake;
  std::vector<Json> rules = ready_project();
  rules.insert(rules.begin(), Json{{"tool", "analyze-impact"},
                                   {"when", {{"fqn", "app.UserService"}}},
                                   {"reply", {{"target", "app.UserService"}, {"found", true}}}});
  rules.insert(rules.begin() + 1,
               Json{{"tool", "analyze-impact"}, {"reply", {{"target", "?"}, {"found", false}}}});
  fake.set_rules(rules);
  ScanRequest r = request("deep-dive");
  r.fqns = {"app.UserService", "flask.app.Flask", "flask.app.Flask"};
  EXPECT_EQ(run(r), 0);
  EXPECT_EQ(log_lines(),
            std::vector<std::string>{
                "deep-dive: 0 files and 2 symbols in the report (0 and 0 analysed again); 1 of 2 "
                "names unknown to the index (flask.app.Flask); look names up with: diduvoder "
                "query search-symbols --query <Name>"});
  // The record and the report stay as they are: the unknown name keeps its entry.
  EXPECT_EQ(keys_of(json(out_.str())),
            (std::vector<std::string>{"success", "files_analyzed", "symbols_analyzed",
                                      "files_merged", "symbols_merged", "output"}));
  const Value report =
      plovet::testing::read_report(data_.path() / "data", "deep-dive-patterns.json");
  EXPECT_EQ(report["symbols"]["flask.app.Flask"]["impact"]["found"], false);
}

// one_line trims " second line", drops the empty line left by the trailing break and joins the
// rest with a blank.
TEST(ScanSummary, AFailureMessageIsOneLine) {
  const Value failed = json(R"({"success": false, "error": "first line\n  second line\n"})");
  EXPECT_EQ(scan_summary("status", failed), "status: failed: first line second line");
  EXPECT_EQ(failure_line(failed), "Error: first line second line");
}

// entry throws for a name outside kScans before any scan runs or anything is printed.
TEST_F(RunScans, AnUnknownScanNameIsAValueError) {
  EXPECT_THROW(run(request("everything")), plovet::base::ValueError);
}

}  // namespace
}  // namespace diduvoder::scan
