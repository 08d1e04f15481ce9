// The scans end to end: the public entries on a real discovery object in mode "cli", running the
// fake talmeq-ostrel command line.

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::FakeCli;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using Json = FakeCli::Json;
using Args = std::vector<std::string>;

// Builds one rule for the fake command line: the tool it answers, the reply it gives, and an
// optional `when` object of argument values. An empty `when` is left out of the rule altogether.
Json rule(const char* tool, Json reply, Json when = Json::object()) {
  Json r = {{"tool", tool}, {"reply", std::move(reply)}};
  if (!when.empty()) r["when"] = std::move(when);
  return r;
}

// Builds items from `from` up to but not including `to`, each an object with `key` set to "s<i>";
// numbered(0, 100, "name") gives s0 to s99.
Json numbered(int from, int to, const char* key) {
  Json items = Json::array();
  for (int i = from; i < to; ++i) items.push_back({{key, "s" + std::to_string(i)}});
  return items;
}

// A small project: every query has an answer; the dead code comes in two pages.
std::vector<Json> project_rules() {
  // Pages are keyed by the offset argument. Offset 0 gives 100 symbols with has_more true and
  // offset 100 gives the last 20, so the quality scan must follow the second page to count 120.
  Json dead_code = {{"tool", "get-dead-code"},
                    {"pages",
                     {{"0", {{"symbols", numbered(0, 100, "name")}, {"has_more", true}}},
                      {"100", {{"symbols", numbered(100, 120, "name")}, {"has_more", false}}}}}};
  // Argument values in `when` are text, as on a command line. The full listing answers only
  // "--limit 500", the two other listings answer only their patterns, and the %Service symbol
  // search matches on its query alone.
  return {
      rule("index-status", {{"status", "ready"}, {"files_indexed", 3}, {"symbols_indexed", 9}}),
      rule("get-components", {{"components", {{{"name", "core"}, {"path", "src"}}}}}),
      rule("list-files", {{"files", {{{"path", "package.json"}, {"language", "json"}}}}},
           {{"pattern", "**/*.json"}}),
      rule(
          "list-files",
          {{"files", {{{"path", "tests/test_a.py"}, {"language", "python"}, {"symbol_count", 2}}}}},
          {{"pattern", "**/tests/**"}}),
      rule("list-files",
           {{"files",
             {{{"path", "src/app.py"}, {"language", "python"}, {"symbol_count", 5}},
              {{"path", "package.json"}, {"language", "json"}, {"symbol_count", 0}},
              {{"path", "tests/test_a.py"}, {"language", "python"}, {"symbol_count", 2}}}},
            {"has_more", false}},
           {{"limit", "500"}}),
      rule("get-api-endpoints", {{"endpoints", {{{"path", "/items"}}}}}),
      rule("search-code", {{"matches", {{{"file", "src/app.py"}, {"line", 3}}}}}),
      rule("get-code-for-test", {{"covers", {"src/app.py"}}}),
      rule("search-symbols", {{"symbols", {{{"name", "ATest"}, {"file", "tests/test_a.py"}}}}},
           {{"query", "%Test%"}}),
      rule("search-symbols", {{"symbols", {{{"name", "UserService"}}, {{"name", "OrderService"}}}}},
           {{"query", "%"}, {"kind", "class"}}),
      rule("search-symbols",
           {{"symbols", {{{"name", "UserService"}, {"fqn", "a.UserService"}, {"file", "a.py"}}}}},
           {{"query", "%Service"}}),
      rule("get-dependencies", {{"dependencies", {{{"from", "core"}, {"to", "util"}}}}}),
      rule("find-circular-dependencies", {{"cycles", {{"core", "util", "core"}}}}),
      dead_code,
      rule("get-hotspots", {{"hotspots", {{{"component", "core"}}}}}, {{"group-by", "component"}}),
      rule("get-hotspots", {{"hotspots", {{{"file", "src/app.py"}}, {{"file", "b.py"}}}}}),
  };
}

// True when some recorded run had exactly these arguments in this order; a reordered or extra flag
// does not match.
bool ran(const FakeCli& fake, const Args& args) {
  for (const Args& run : fake.arguments()) {
    if (run == args) return true;
  }
  return false;
}

TEST(ScansOnTheCommandLine, EachScanWritesItsReports) {
  TempDir project;
  TempDir out;
  FakeCli fake;
  fake.set_rules(project_rules());
  const fs::path data = out / "data";

  // The status scan enumerates the three files of the 500-file listing and the one component, and
  // its outputs list gives its three reports in order.
  const Value status = ostrel_scan(project.path(), data, "cli");
  EXPECT_EQ(status.dump(),
            Value({{"success", true},
                   {"mode", "cli"},
                   {"files_enumerated", 3},
                   {"components_detected", 1},
                   {"primary_language", "python"},
                   {"outputs",
                    {(data / "ostrel-status.json").string(), (data / "file-manifest.json").string(),
                     (data / "tech-stack.json").string()}}})
                .dump());
  const Value manifest = Value::parse(read_file(data / "file-manifest.json"));
  EXPECT_EQ(manifest["project_path"], project.path().string());
  EXPECT_EQ(manifest["total_files"], 3);
  EXPECT_EQ(Value::parse(read_file(data / "tech-stack.json"))["frameworks"]["backend"],
            Value({"Python"}));
  // The full listing asks for stats and 500 files from offset 0; the endpoint query pages by 100.
  EXPECT_TRUE(ran(
      fake, {"query", "list-files", "--include-stats", "true", "--limit", "500", "--offset", "0"}));
  EXPECT_TRUE(ran(fake, {"query", "get-api-endpoints", "--limit", "100", "--offset", "0"}));

  const Value config = config_scan(project.path(), data, "cli");
  EXPECT_EQ(config["config_files_found"], 1);
  EXPECT_EQ(Value::parse(read_file(data / "config-analysis.json"))["config_references"].size(), 1u);
  EXPECT_TRUE(ran(fake, {"query", "list-files", "--include-stats", "true", "--pattern", "**/*.json",
                         "--limit", "100", "--offset", "0"}));
  EXPECT_TRUE(
      ran(fake, {"query", "search-code", "--query", "config|settings|configuration", "--is-regex",
                 "true", "--source-only", "true", "--limit", "50", "--offset", "0"}));

  // The result counts one test file, one test class from the %Test% symbol search, and one
  // coverage mapping from get-code-for-test.
  const Value tests = run_test_scan(project.path(), data, "cli");
  EXPECT_EQ(tests.dump(), Value({{"success", true},
                                 {"test_files_found", 1},
                                 {"test_classes_found", 1},
                                 {"coverage_mappings", 1},
                                 {"output", (data / "test-audit.json").string()}})
                              .dump());
  // The mapping holds the whole answer of get-code-for-test under "covers", so the covered list
  // sits one level deeper, in covers.covers.
  EXPECT_EQ(Value::parse(read_file(data / "test-audit.json"))["coverage_mapping"].dump(),
            R"([{"test_file":"tests/test_a.py","covers":{"covers":["src/app.py"]}}])");
  EXPECT_TRUE(ran(fake, {"query", "list-files", "--include-stats", "true", "--pattern",
                         "**/test_*.py", "--limit", "200", "--offset", "0"}));
  EXPECT_TRUE(ran(fake, {"query", "get-code-for-test", "--path", "tests/test_a.py"}));

  const Value quality = quality_scan(project.path(), data, "cli");
  EXPECT_EQ(quality["circular_dependencies"], 1);
  // 120 is the sum of both dead-code pages, which shows the second page was fetched.
  EXPECT_EQ(quality["dead_code_symbols"], 120);
  EXPECT_EQ(quality["hotspots"], 2);
  EXPECT_EQ(quality["quality_score"]["score"], 100 - 10 - 12);
  const Value gates = Value::parse(read_file(data / "quality-gates.json"));
  // The gates report lists only the first fifty of the 120 dead-code symbols, and takes its
  // component hotspots from the group-by answer.
  EXPECT_EQ(gates["dead_code"]["symbols"].size(), 50u);
  EXPECT_EQ(gates["hotspots"]["components"].dump(), R"([{"component":"core"}])");
  EXPECT_TRUE(ran(fake, {"query", "get-dead-code", "--limit", "100", "--offset", "100"}));
  // The hotspot query covers 30 days and, for components, asks for 20 entries from offset 0.
  EXPECT_TRUE(ran(fake, {"query", "get-hotspots", "--since", "30d", "--group-by", "component",
                         "--limit", "20", "--offset", "0"}));

  // Of the class searches only %Service has an answer, so one category is found; the component
  // count comes from get-components.
  const Value categories = category_scan(project.path(), data, "cli");
  EXPECT_EQ(categories["categories_found"], 1);
  EXPECT_EQ(categories["components"], 1);
  EXPECT_EQ(Value::parse(read_file(data / "category-patterns.json"))["dependencies"].dump(),
            R"([{"from":"core","to":"util"}])");
  EXPECT_TRUE(ran(fake, {"query", "search-symbols", "--query", "%Controller", "--kind", "class",
                         "--limit", "100", "--offset", "0"}));

  // The pattern scan's report is read back from the same category-patterns.json path that
  // category_scan wrote.
  const Value patterns = category_patterns_scan(project.path(), data, "cli");
  EXPECT_EQ(patterns["patterns_discovered"], 1);
  EXPECT_EQ(patterns["categories_found"], 2);
  EXPECT_EQ(patterns["total_symbols"], 2);
  const Value discovered = Value::parse(read_file(data / "category-patterns.json"));
  EXPECT_EQ(discovered["discovered_patterns_searched"], Value({"discovered_service"}));
  // Extension and language counts come from the three-file listing: two .py files in python, one
  // .json file in json.
  EXPECT_EQ(discovered["file_patterns"].dump(),
            R"({"extensions":{".py":2,".json":1},"languages":{"python":2,"json":1}})");
  // The interface search takes every symbol (query %) of kind interface, 500 at a time.
  EXPECT_TRUE(ran(fake, {"query", "search-symbols", "--query", "%", "--kind", "interface",
                         "--limit", "500", "--offset", "0"}));

  // Every run took place in the project folder.
  for (const Json& run : fake.runs()) EXPECT_EQ(run["cwd"], project.path().string());
}

// With the index still indexing, each of the six scans stops after its one index-status run: six
// runs in all, and no data folder is made. The status scan alone returns its own error record,
// with mode "none"; the others return ScanFailure().
TEST(ScansOnTheCommandLine, AMissingIndexEndsEveryScanBeforeAnyOtherRun) {
  TempDir project;
  TempDir out;
  FakeCli fake;
  fake.set_rules({rule("index-status", {{"status", "indexing"}, {"files_indexed", 0}})});
  EXPECT_EQ(ostrel_scan(project.path(), out / "data", "cli").dump(),
            R"({"success":false,"error":"Index not ready. Status: indexing","mode":"none"})");
  EXPECT_EQ(config_scan(project.path(), out / "data", "cli"), ScanFailure());
  EXPECT_EQ(run_test_scan(project.path(), out / "data", "cli"), ScanFailure());
  EXPECT_EQ(quality_scan(project.path(), out / "data", "cli"), ScanFailure());
  EXPECT_EQ(category_scan(project.path(), out / "data", "cli"), ScanFailure());
  EXPECT_EQ(category_patterns_scan(project.path(), out / "data", "cli"), ScanFailure());
  EXPECT_EQ(fake.runs().size(), 6u);
  EXPECT_FALSE(fs::exists(out / "data"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
