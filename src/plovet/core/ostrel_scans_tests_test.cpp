/*
 * Tests of the test-audit scan run through _run_test_scan_with against a FakeDiscovery that
 * returns scripted answers and records every call in d.calls. Each test checks three things: the
 * summary the scan returns, the report it writes under the data folder, and the order and
 * arguments of the queries it made. Together they cover keeping each file once at the first glob
 * that finds it, the cap of twenty coverage lookups, the Swift test globs, an empty run that still
 * replaces the old report, and a non-text path that throws before anything is written.
 */
#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::FakeDiscovery;
using plovet::testing::json;
using plovet::testing::read_report;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Gives the "path" argument of each get_code_for_test call, in call order, so a test can check
// which files were looked up and in what sequence.
std::vector<std::string> looked_up_paths(const FakeDiscovery& d) {
  std::vector<std::string> paths;
  for (const auto& call : d.calls) {
    if (call.method == "get_code_for_test") paths.push_back(call.args["path"]);
  }
  return paths;
}

TEST(RunTestScan, ListsEachTestFileOnceWhereTheFirstPatternFoundIt) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  // Answers given without arguments cover calls that no argument-specific answer below matches, so
  // the globs not scripted here list nothing.
  d.answer("list_files", FakeDiscovery::paged("files", Value::array()));
  d.answer("get_code_for_test", FakeDiscovery::ok(json(R"({"covers": ["src/a.py"], "n": 1.5})")));
  // Three of these entries have no usable path (missing, empty, null) and are dropped, which is
  // why the report lists tests/test_a.py as the only file from this glob.
  d.answer("list_files", {{"pattern", "**/test_*.py"}}, FakeDiscovery::paged("files", json(R"([
      {"path": "tests/test_a.py", "language": "python", "symbol_count": 3},
      {"language": "python"}, {"path": ""}, {"path": null}])")));
  // A failed listing for one glob is skipped; the scan still succeeds with what the other globs
  // found.
  d.answer("list_files", {{"pattern", "**/*.test.ts"}}, FakeDiscovery::fail("boom"));
  // This entry has no language or symbol_count, so the report shows it with null and 0.
  d.answer("list_files", {{"pattern", "**/*_test.go"}}, FakeDiscovery::paged("files", json(R"([
      {"path": "pkg/x_test.go"}])")));
  // tests/test_a.py comes back here with language "other" and 99 symbols, but the report keeps the
  // python/3 entry from the first glob that found it.
  d.answer("list_files", {{"pattern", "**/tests/**"}}, FakeDiscovery::paged("files", json(R"([
      {"path": "tests/conftest.py", "language": "python", "symbol_count": 1},
      {"path": "tests/test_a.py", "language": "other", "symbol_count": 99}])")));
  // Three files are looked up, but this failed lookup leaves no mapping, so coverage_mappings is 2
  // rather than 3.
  d.answer("get_code_for_test", {{"path", "pkg/x_test.go"}}, FakeDiscovery::fail("no map"));
  // The report keeps only name, file and fqn of each class; a missing file or fqn, as for BTest,
  // becomes null.
  d.answer("search_symbols", FakeDiscovery::paged("symbols", json(R"([
      {"kind": "class", "fqn": "t.ATest", "file": "t/a.py", "name": "ATest"},
      {"name": "BTest"}])")));

  const Value result = _run_test_scan_with(d, tmp / "data");

  // The counts: 3 test files (test_a, x_test.go, conftest), 2 classes, and 2 mappings; "output" is
  // the path of the written report.
  EXPECT_EQ(result.dump(), Value({{"success", true},
                                  {"test_files_found", 3},
                                  {"test_classes_found", 2},
                                  {"coverage_mappings", 2},
                                  {"output", (tmp / "data/test-audit.json").string()}})
                               .dump());
  // Files appear in the order the globs found them, and "covers" holds the lookup's answer object
  // as it was returned.
  const Value report = read_report(tmp / "data", TEST_AUDIT_REPORT);
  EXPECT_EQ(report.dump(),
            Value({{"test_files", json(R"([
      {"path": "tests/test_a.py", "language": "python", "symbol_count": 3},
      {"path": "pkg/x_test.go", "language": null, "symbol_count": 0},
      {"path": "tests/conftest.py", "language": "python", "symbol_count": 1}])")},
                   {"total_test_files", 3},
                   {"test_classes", json(R"([{"name": "ATest", "file": "t/a.py", "fqn": "t.ATest"},
                                {"name": "BTest", "file": null, "fqn": null}])")},
                   {"coverage_mapping", json(R"([
          {"test_file": "tests/test_a.py", "covers": {"covers": ["src/a.py"], "n": 1.5}},
          {"test_file": "tests/conftest.py", "covers": {"covers": ["src/a.py"], "n": 1.5}}])")},
                   {"patterns_searched", TEST_PATTERNS}})
                .dump());

  // The queries: availability, a listing per glob in table order, the lookups, the class search.
  std::vector<std::string> expected{"check_availability"};
  // One listing per entry of TEST_PATTERNS, then one lookup per kept file, and the class search
  // last.
  expected.insert(expected.end(), TEST_PATTERNS.size(), "list_files");
  expected.insert(expected.end(), 3, "get_code_for_test");
  expected.push_back("search_symbols");
  EXPECT_EQ(d.methods(), expected);
  for (std::size_t i = 0; i < TEST_PATTERNS.size(); ++i) {
    // calls[0] is the availability check, so the listing for pattern i is call i+1, and each asks
    // for at most 200 files.
    EXPECT_EQ(d.calls[i + 1].args["pattern"], TEST_PATTERNS[i]);
    EXPECT_EQ(d.calls[i + 1].args["limit"], 200);
  }
  // Compared as dumped text, so both the argument values and their key order are fixed.
  EXPECT_EQ(d.calls.back().args.dump(), R"({"query":"%Test%","kind":"class","limit":100})");
}

// 25 files are found but only the first 20, in listing order, are looked up; the failed t2 lookup
// leaves 19 mappings.
TEST(RunTestScan, LooksUpTheFirstTwentyTestFilesAndSkipsFailedLookups) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  Value files = Value::array();
  for (int i = 0; i < 25; ++i) files.push_back({{"path", "t" + std::to_string(i) + "_test.go"}});
  d.answer("list_files", FakeDiscovery::fail("none"));
  d.answer("list_files", {{"pattern", "**/*_test.go"}}, FakeDiscovery::paged("files", files));
  d.answer("get_code_for_test", FakeDiscovery::ok(Value::array()));
  d.answer("get_code_for_test", {{"path", "t2_test.go"}}, FakeDiscovery::fail("boom"));
  // A failed class search gives zero classes without failing the scan.
  d.answer("search_symbols", FakeDiscovery::fail("boom"));

  const Value result = _run_test_scan_with(d, tmp / "data");

  std::vector<std::string> first_twenty;
  for (int i = 0; i < 20; ++i) first_twenty.push_back("t" + std::to_string(i) + "_test.go");
  EXPECT_EQ(looked_up_paths(d), first_twenty);
  EXPECT_EQ(result["test_files_found"], 25);
  EXPECT_EQ(result["coverage_mappings"], 19);
  EXPECT_EQ(result["test_classes_found"], 0);
  const Value report = read_report(tmp / "data", TEST_AUDIT_REPORT);
  EXPECT_EQ(report["total_test_files"], 25);
  // Index 2 holds t3_test.go: t0 and t1 fill 0 and 1, and t2 is skipped because its lookup failed.
  EXPECT_EQ(report["coverage_mapping"][2].dump(), R"({"test_file":"t3_test.go","covers":[]})");
  EXPECT_EQ(report["test_classes"], Value::array());
}

// A Swift package's tests: named XTests.swift or XTest.swift, or in its Tests/ folder (globs
// match case-sensitively, so **/tests/** finds none of them).
TEST(RunTestScan, FindsTheTestsOfSwiftPackages) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("list_files", FakeDiscovery::paged("files", Value::array()));
  d.answer("get_code_for_test", FakeDiscovery::ok(json(R"({"covers": []})")));
  // Each Swift glob is scripted to list one distinct path, so the three globs give 3 files.
  const std::pair<const char*, const char*> found[] = {
      {"**/*Tests.swift", "Models/Tests/ModelsTests/ItemTests.swift"},
      {"**/*Test.swift", "App/CartTest.swift"},
      {"**/Tests/**", "Models/Tests/ModelsTests/Fixtures.swift"},
  };
  for (const auto& [glob, path] : found)
    d.answer("list_files", {{"pattern", glob}},
             FakeDiscovery::paged("files", Value::array({Value({{"path", path}})})));
  const Value result = _run_test_scan_with(d, tmp / "data");
  EXPECT_EQ(result["test_files_found"], 3);
}

TEST(RunTestScan, NothingFoundIsStillASuccessAndReplacesTheEarlierReport) {
  TempDir tmp;
  // An earlier report in the data folder must be overwritten even when the new scan finds nothing.
  write_file(tmp / "data/test-audit.json", R"({"old": true})");
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  const Value result = _run_test_scan_with(d, tmp / "data");
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["test_files_found"], 0);
  EXPECT_EQ(result["coverage_mappings"], 0);
  EXPECT_EQ(read_report(tmp / "data", TEST_AUDIT_REPORT).dump(),
            Value({{"test_files", Value::array()},
                   {"total_test_files", 0},
                   {"test_classes", Value::array()},
                   {"coverage_mapping", Value::array()},
                   {"patterns_searched", TEST_PATTERNS}})
                .dump());
}

TEST(RunTestScan, APathThatIsNotTextEndsTheScan) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  // A numeric path is not text: the scan throws TypeError, and since the data folder does not
  // exist afterward, the check happens before anything is written.
  d.answer("list_files", FakeDiscovery::paged("files", json(R"([{"path": 12}])")));
  EXPECT_THROW(_run_test_scan_with(d, tmp / "data"), plovet::base::TypeError);
  EXPECT_FALSE(fs::exists(tmp / "data"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
