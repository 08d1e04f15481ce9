/*
 * Checks the category scan against a FakeDiscovery that records each call and replies with canned
 * answers. It covers the default table of categories and patterns, how found classes are filed
 * once per fqn, the cap on listed symbols, and what happens when queries fail or a symbol is
 * malformed. Each scan test registers answers, runs `_category_scan_with` into a temporary data
 * folder, then compares the returned summary and the report read back with `read_report`.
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

// Answers the class search of `pattern` with `symbols`.
void classes(FakeDiscovery& d, const char* pattern, const char* symbols) {
  // The answer is keyed on both query and kind, so it only meets the class search of that one
  // pattern. The scan tests register a catch-all search answer first, and their expected reports
  // rely on this narrower answer being given where it matches.
  d.answer("search_symbols", {{"query", pattern}, {"kind", "class"}},
           FakeDiscovery::paged("symbols", json(symbols)));
}

// Collects the query of each search_symbols call in call order. On the way it checks that every
// such call asked for classes with a limit of 100, so a scan that changed either fails here.
std::vector<std::string> searched_queries(const FakeDiscovery& d) {
  std::vector<std::string> queries;
  for (const auto& call : d.calls) {
    if (call.method != "search_symbols") continue;
    EXPECT_EQ(call.args["kind"], "class");
    EXPECT_EQ(call.args["limit"], 100);
    queries.push_back(call.args["query"]);
  }
  return queries;
}

// Flattens the table in its own order, category by category: 4+4+5+4+4+3+3+3+3+2+2+2 = 39 patterns
// for the table checked below.
std::vector<std::string> all_default_patterns() {
  std::vector<std::string> patterns;
  for (const auto& [name, list] : CATEGORY_PATTERNS()) {
    patterns.insert(patterns.end(), list.begin(), list.end());
  }
  return patterns;
}

TEST(CategoryPatterns, TwelveCategoriesOfThirtyNinePatterns) {
  Value table = Value::object();
  for (const auto& [name, patterns] : CATEGORY_PATTERNS()) table[name] = patterns;
  EXPECT_EQ(table.dump(), json(R"({
      "controllers": ["%Controller", "%Controllers", "%Handler", "%Handlers"],
      "services": ["%Service", "%Services", "%Manager", "%Managers"],
      "repositories": ["%Repository", "%Repositories", "%Repo", "%Store", "%Dao"],
      "models": ["%Model", "%Entity", "%Dto", "%DTO"],
      "utils": ["%Util", "%Utils", "%Helper", "%Helpers"],
      "middleware": ["%Middleware", "%Filter", "%Interceptor"],
      "validators": ["%Validator", "%Validators", "%Schema"],
      "exceptions": ["%Exception", "%Error", "%Errors"],
      "interfaces": ["I%", "%Interface", "%Contract"],
      "factories": ["%Factory", "%Builder"],
      "providers": ["%Provider", "%Providers"],
      "guards": ["%Guard", "%Guards"]})")
                              .dump());
  EXPECT_EQ(all_default_patterns().size(), 39u);
  EXPECT_EQ(_default_category_names().size(), 12u);
}

TEST(CategoryScan, SortsClassesIntoCategoriesOncePerFqn) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  classes(d, "%Controller", R"([
      {"name": "UserController", "fqn": "a.UserController", "file": "a.py", "line": 3,
       "kind": "class", "extra": true},
      {"name": "UserController", "fqn": "a.UserController", "file": "b.py"}])");
  classes(d, "%Handler", R"([
      {"name": "UserController", "fqn": "a.UserController", "file": "c.py"},
      {"name": "AHandler", "file": "a.py"}, {"name": "BHandler", "file": "h.py"}])");
  d.answer("search_symbols", {{"query", "%Service"}}, FakeDiscovery::fail("boom"));
  classes(d, "I%", R"([{"name": "IUserRepository", "fqn": "r.IUserRepository"}])");
  classes(d, "%Repository", R"([{"name": "IUserRepository", "fqn": "r.IUserRepository"}])");
  d.answer("get_dependencies", FakeDiscovery::ok(json(R"({"dependencies": [{"from": "a"}]})")));
  // The components list is counted as given, its non-object entry included, so the summary reports
  // 2.
  d.answer("get_components", FakeDiscovery::ok(json(R"({"components": [{"name": "x"}, 2]})")));

  const Value result = _category_scan_with(d, tmp / "data");

  EXPECT_EQ(result.dump(), Value({{"success", true},
                                  {"categories_found", 3},
                                  {"total_symbols", 4},
                                  {"components", 2},
                                  {"output", (tmp / "data/category-patterns.json").string()}})
                               .dump());
  EXPECT_EQ(read_report(tmp / "data", CATEGORY_REPORT).dump(), json(R"({
      "categories": {
        "controllers": {"count": 2, "symbols": [
            {"name": "UserController", "fqn": "a.UserController", "file": "a.py", "line": 3,
             "kind": "class"},
            {"name": "AHandler", "fqn": null, "file": "a.py", "line": null, "kind": null}],
          "files": ["a.py"]},
        "repositories": {"count": 1, "symbols": [
            {"name": "IUserRepository", "fqn": "r.IUserRepository", "file": null, "line": null,
             "kind": null}], "files": [null]},
        "interfaces": {"count": 1, "symbols": [
            {"name": "IUserRepository", "fqn": "r.IUserRepository", "file": null, "line": null,
             "kind": null}], "files": [null]}},
      "total_symbols": 4,
      "components": [{"name": "x"}, 2],
      "dependencies": [{"from": "a"}],
      "patterns_searched": ["controllers", "services", "repositories", "models", "utils",
        "middleware", "validators", "exceptions", "interfaces", "factories", "providers",
        "guards"]})")
                                                                   .dump());

  EXPECT_EQ(searched_queries(d), all_default_patterns());
  const std::vector<std::string> methods = d.methods();
  // One availability check, the 39 searches in table order, then dependencies and components: 1 +
  // 39 + 2 = 42 calls.
  ASSERT_EQ(methods.size(), 42u);
  EXPECT_EQ(methods.front(), "check_availability");
  EXPECT_EQ(methods[40], "get_dependencies");
  EXPECT_EQ(methods[41], "get_components");
}

TEST(CategoryScan, CountsEveryClassAndListsTheFirstFifty) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  Value many = Value::array();
  for (int i = 0; i < 120; ++i) {
    Value symbol = {{"name", "C" + std::to_string(i) + "Model"}, {"fqn", "m." + std::to_string(i)}};
    // Symbols 39, 79 and 119 (i % 40 == 39) get no file; the others cycle through f0.py to f59.py.
    if (i % 40 != 39) symbol["file"] = "f" + std::to_string(i % 60) + ".py";
    many.push_back(symbol);
  }
  d.answer("search_symbols", FakeDiscovery::paged("symbols", Value::array()));
  d.answer("search_symbols", {{"query", "%Model"}}, FakeDiscovery::paged("symbols", many));

  const Value result = _category_scan_with(d, tmp / "data");

  EXPECT_EQ(result["total_symbols"], 120);
  const Value models = read_report(tmp / "data", CATEGORY_REPORT)["categories"]["models"];
  EXPECT_EQ(models["count"], 120);
  // All 120 are counted, but only the first fifty in answer order are listed, m.0 to m.49.
  ASSERT_EQ(models["symbols"].size(), 50u);
  EXPECT_EQ(models["symbols"][49]["fqn"], "m.49");
  EXPECT_EQ(models["files"].size(), 61u);  // f0.py .. f59.py and null
  // Files are gathered from every symbol, not just the listed fifty, in order of first appearance.
  // That gives f0.py to f38.py, then symbol 39's null at index 39, 61 entries in all.
  EXPECT_EQ(models["files"][39], nullptr);
}

// Only the availability check is answered, so every other query fails. The scan still reports
// success and writes a report with empty sections and all twelve category names.
TEST(CategoryScan, FailedQueriesLeaveAnEmptyReportAndASuccess) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  const Value result = _category_scan_with(d, tmp / "data");
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["categories_found"], 0);
  EXPECT_EQ(result["components"], 0);
  const Value report = read_report(tmp / "data", CATEGORY_REPORT);
  EXPECT_EQ(report["categories"], Value::object());
  EXPECT_EQ(report["total_symbols"], 0);
  EXPECT_EQ(report["components"], Value::array());
  EXPECT_EQ(report["dependencies"], Value::array());
  EXPECT_EQ(report["patterns_searched"].size(), 12u);
}

TEST(CategoryScan, ASymbolThatIsNotAnObjectEndsTheScan) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  classes(d, "%Controller", R"(["UserController"])");
  // The string record throws TypeError, and the data folder not existing afterwards shows no
  // partial report was written first.
  EXPECT_THROW(_category_scan_with(d, tmp / "data"), plovet::base::TypeError);
  EXPECT_FALSE(fs::exists(tmp / "data"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
