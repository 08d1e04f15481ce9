/*
 * Tests the query table by binding each tool to a bare CLI11 app, parsing an argument list and
 * running the returned call against a fake discovery. The fake logs each method name together with
 * the options record it received, as JSON. One table-driven test walks every tool in table order,
 * checking both the flags given and the defaults of the rest. The others check that a failure
 * record comes back unchanged and that bad flags throw before any query runs.
 */
#include "query_command.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "support/scan_reports.hpp"

namespace diduvoder::query {
namespace {

using plovet::base::Value;
using plovet::testing::FakeDiscovery;
using plovet::testing::json;

// An unknown name throws, so a mistyped case fails the test instead of running the wrong tool.
const QueryTool& find_tool(const std::string& name) {
  for (const QueryTool& tool : QUERY_TOOLS())
    if (tool.name == name) return tool;
  throw std::runtime_error("no tool " + name);
}

// Parses `args` as the command line of the tool `name` and runs the query on `discovery`.
Value run(const std::string& name, std::vector<std::string> args, FakeDiscovery& discovery) {
  // The app is a bare command with no subcommands, so args hold only the tool's own flags.
  CLI::App command;
  // The call owns the options record that parse writes into, so it must be held before parsing.
  QueryCall call = find_tool(name).bind(command);
  std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
  command.parse(args);
  // The call runs only after parse, so the record carries both the parsed flags and the untouched
  // defaults.
  return call(discovery);
}

struct QueryCase {
  std::string tool;
  std::vector<std::string> args;
  std::string method;
  std::string expected_args;  // the options record the method got, as the fake logs it
};

TEST(QueryTools, EachToolCallsItsQueryWithTheGivenFlagsAndTheDefaultsOfTheRest) {
  // The cases follow the order of QUERY_TOOLS. Values the args leave out come from the records'
  // initial values, for example analyze-impact's depth 3 and include_tests true.
  const std::vector<QueryCase> cases = {
      {"index-status", {}, "get_index_status", "{}"},
      {"get-file-symbols",
       {"--file", "src/a.py", "--kinds", "class,method", "--include-private", "false"},
       "get_file_symbols",
       R"({"path": "src/a.py", "kinds": ["class", "method"], "include_private": false})"},
      {"get-components", {}, "get_components", "{}"},
      {"get-dependencies", {"--component", "core"}, "get_dependencies", R"({"component": "core"})"},
      {"analyze-impact",
       {"--fqn", "a.B"},
       "analyze_impact",
       R"({"fqn": "a.B", "depth": 3, "include_tests": true})"},
      {"get-type-hierarchy",
       {"--fqn", "a.B", "--direction", "ancestors"},
       "get_type_hierarchy",
       R"({"fqn": "a.B", "direction": "ancestors", "depth": 5})"},
      {"get-tests-for",
       {"--file", "a.py"},
       "get_tests_for",
       R"({"path": "a.py", "include_indirect": true})"},
      {"get-code-for-test", {"--file", "t.py"}, "get_code_for_test", R"({"path": "t.py"})"},
      {"find-circular-dependencies",
       {"--level", "file"},
       "find_circular_dependencies",
       R"({"level": "file"})"},
      {"get-related-files",
       {"--file", "a.py", "--relationship-types", "test"},
       "get_related_files",
       R"({"path": "a.py", "relationship_types": ["test"]})"},
      {"get-file-imports", {"--file", "a.py"}, "get_file_imports", R"({"path": "a.py"})"},
      {"list-files",
       {"--pattern", "**/*.py", "--prefix", "src/", "--limit", "10"},
       "list_files",
       R"({"pattern": "**/*.py", "path": "src/", "component": null, "include_stats": true,
           "limit": 10})"},
      {"search-symbols",
       {"--query", "%Service", "--kind", "class"},
       "search_symbols",
       R"({"query": "%Service", "kind": "class", "limit": 500})"},
      {"get-api-endpoints", {}, "get_api_endpoints", R"({"kind": null, "limit": 200})"},
      {"get-callers",
       {"--fqn", "a.f", "--depth", "4"},
       "get_callers",
       R"({"fqn": "a.f", "depth": 4, "limit": 100})"},
      {"get-references", {"--fqn", "a.f"}, "get_references", R"({"fqn": "a.f", "limit": 100})"},
      {"get-dead-code", {}, "get_dead_code", R"({"component": null, "limit": 200})"},
      {"get-hotspots",
       {"--since", "7d", "--group-by", "component"},
       "get_hotspots",
       R"({"since": "7d", "group_by": "component", "limit": 50})"},
      {"search-code",
       {"--query", "TODO|FIXME", "--is-regex", "true"},
       "search_code",
       R"({"query": "TODO|FIXME", "is_regex": true, "file_pattern": null, "source_only": true,
           "limit": 100})"},
  };
  // The counts must match, so a tool added without a case makes this test fail.
  ASSERT_EQ(cases.size(), QUERY_TOOLS().size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const QueryCase& c = cases[i];
    EXPECT_EQ(QUERY_TOOLS()[i].name, c.tool) << "tools in the order of the interface";
    FakeDiscovery discovery;
    // The fake's answer names the tool, so an equal result shows the query's record is passed back
    // as it is.
    discovery.answer(c.method, FakeDiscovery::ok({{"answer", c.tool}}));
    const Value result = run(c.tool, c.args, discovery);
    EXPECT_EQ(result, FakeDiscovery::ok({{"answer", c.tool}})) << c.tool;
    // Exactly one call per run: a tool must not query twice or make no query at all.
    ASSERT_EQ(discovery.calls.size(), 1u) << c.tool;
    EXPECT_EQ(discovery.calls[0].method, c.method);
    EXPECT_EQ(discovery.calls[0].args, json(c.expected_args)) << c.tool;
  }
}

// A failed query comes back as its failure record and is not thrown as an exception.
TEST(QueryTools, AFailedQueryIsReturnedAsItsRecord) {
  FakeDiscovery discovery;
  discovery.answer("get_callers", FakeDiscovery::fail("Symbol not found: a.f"));
  EXPECT_EQ(run("get-callers", {"--fqn", "a.f"}, discovery),
            FakeDiscovery::fail("Symbol not found: a.f"));
}

TEST(QueryTools, BadFlagsAreUsageErrors) {
  struct BadCase {
    std::string tool;
    std::vector<std::string> args;
  };
  const std::vector<BadCase> cases = {
      {"get-callers", {}},                                         // --fqn is required
      {"get-callers", {"--fqn", "a.f", "--depth", "deep"}},        // not an integer
      {"search-code", {"--query", "x", "--is-regex", "perhaps"}},  // not a truth value
      {"get-components", {"--component", "core"}},                 // no such flag
  };
  for (const BadCase& c : cases) {
    FakeDiscovery discovery;
    // Parsing throws before the call is invoked, so the fake must log no calls.
    EXPECT_THROW(run(c.tool, c.args, discovery), CLI::ParseError) << c.tool;
    EXPECT_TRUE(discovery.calls.empty());
  }
}

}  // namespace
}  // namespace diduvoder::query
