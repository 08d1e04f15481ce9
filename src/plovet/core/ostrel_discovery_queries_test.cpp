// The query catalogue: what each query method sends, on the command line and to the daemon.

#include <functional>

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "fakes/fake_daemon.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "support/discovery_fixture.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_discovery {
namespace {

using plovet::testing::Action;
using plovet::testing::client_at;
using plovet::testing::FakeCli;
using plovet::testing::FakeDaemon;
using plovet::testing::TempDir;
using Args = std::vector<std::string>;

// One row of the catalogue. It pairs a call on the IDiscovery interface with the exact argv the
// command line must receive and the tool name and JSON arguments the daemon must receive.
// result_key decides which empty result the test below expects back.
struct QueryCase {
  const char* name;
  // The call takes IDiscovery&, so the same lambda runs unchanged against the command-line object
  // and the daemon object built for each row.
  std::function<QueryResult(IDiscovery&)> call;
  Args argv;               // after "query"; paged queries end with the first page's flags
  std::string tool;        // the daemon's tool name
  std::string arguments;   // the daemon's arguments, first page
  // A non-empty key marks a paged query and names its array under "data". For list_files, "files"
  // makes the test expect {"files":[],"total_count":0,"fetched_count":0}. An empty key means a
  // single query, whose result is given back as it arrives.
  std::string result_key;  // for paged queries, else ""
};

// A function-local static, so the catalogue is built once and the test reads it again at the end
// for its counts. The rows pin the wire rules. Defaults are always sent explicitly, for example
// depth 3 and include_tests true for analyze_impact. Booleans go to the command line as
// "true"/"false". Flags keep one fixed order, and for paged queries limit and offset come last.
// Lists are comma-joined on the command line but sent as JSON arrays to the daemon.
const std::vector<QueryCase>& query_cases() {
  static const std::vector<QueryCase> cases = {
      // Single queries, defaults.
      {"get_file_symbols",
       [](IDiscovery& d) { return d.get_file_symbols({.path = "a.py"}); },
       {"get-file-symbols", "--path", "a.py", "--include-private", "true"},
       "get_file_symbols",
       R"({"path":"a.py","include_private":true})",
       ""},
      {"get_components",
       [](IDiscovery& d) { return d.get_components(); },
       {"get-components"},
       "get_components",
       "{}",
       ""},
      {"get_dependencies",
       [](IDiscovery& d) { return d.get_dependencies(); },
       {"get-dependencies"},
       "get_dependencies",
       "{}",
       ""},
      {"analyze_impact",
       [](IDiscovery& d) { return d.analyze_impact({.fqn = "a.B"}); },
       {"analyze-impact", "--fqn", "a.B", "--depth", "3", "--include-tests", "true"},
       "analyze_impact",
       R"({"fqn":"a.B","depth":3,"include_tests":true})",
       ""},
      {"get_type_hierarchy",
       [](IDiscovery& d) { return d.get_type_hierarchy({.fqn = "a.B"}); },
       {"get-type-hierarchy", "--fqn", "a.B", "--direction", "both", "--depth", "5"},
       "get_type_hierarchy",
       R"({"fqn":"a.B","direction":"both","depth":5})",
       ""},
      {"get_tests_for",
       [](IDiscovery& d) { return d.get_tests_for({.path = "a.py"}); },
       {"get-tests-for", "--path", "a.py", "--include-indirect", "true"},
       "get_tests_for",
       R"({"path":"a.py","include_indirect":true})",
       ""},
      {"get_code_for_test",
       [](IDiscovery& d) { return d.get_code_for_test({.path = "test_a.py"}); },
       {"get-code-for-test", "--path", "test_a.py"},
       "get_code_for_test",
       R"({"path":"test_a.py"})",
       ""},
      {"find_circular_dependencies",
       [](IDiscovery& d) { return d.find_circular_dependencies(); },
       {"find-circular-dependencies", "--level", "component"},
       "find_circular_dependencies",
       R"({"level":"component"})",
       ""},
      {"get_related_files",
       [](IDiscovery& d) { return d.get_related_files({.path = "a.py"}); },
       {"get-related-files", "--path", "a.py"},
       "get_related_files",
       R"({"path":"a.py"})",
       ""},
      {"get_file_imports",
       [](IDiscovery& d) { return d.get_file_imports({.path = "a.py"}); },
       {"get-file-imports", "--path", "a.py"},
       "get_file_imports",
       R"({"path":"a.py"})",
       ""},
      // Paged queries, defaults.
      {"list_files",
       [](IDiscovery& d) { return d.list_files(); },
       {"list-files", "--include-stats", "true", "--limit", "500", "--offset", "0"},
       "list_files",
       R"({"include_stats":true,"limit":500,"offset":0})",
       "files"},
      {"search_symbols",
       [](IDiscovery& d) { return d.search_symbols({.query = "%Test%"}); },
       {"search-symbols", "--query", "%Test%", "--limit", "500", "--offset", "0"},
       "search_symbols",
       R"({"query":"%Test%","limit":500,"offset":0})",
       "symbols"},
      {"get_api_endpoints",
       [](IDiscovery& d) { return d.get_api_endpoints(); },
       {"get-api-endpoints", "--limit", "200", "--offset", "0"},
       "get_api_endpoints",
       R"({"limit":200,"offset":0})",
       "endpoints"},
      {"get_callers",
       [](IDiscovery& d) { return d.get_callers({.fqn = "a.f"}); },
       {"get-callers", "--fqn", "a.f", "--depth", "2", "--limit", "100", "--offset", "0"},
       "get_callers",
       R"({"fqn":"a.f","depth":2,"limit":100,"offset":0})",
       "callers"},
      {"get_references",
       [](IDiscovery& d) { return d.get_references({.fqn = "a.f"}); },
       {"get-references", "--fqn", "a.f", "--limit", "100", "--offset", "0"},
       "get_references",
       R"({"fqn":"a.f","limit":100,"offset":0})",
       "references"},
      {"get_dead_code",
       [](IDiscovery& d) { return d.get_dead_code(); },
       {"get-dead-code", "--limit", "200", "--offset", "0"},
       "get_dead_code",
       R"({"limit":200,"offset":0})",
       "symbols"},
      {"get_hotspots",
       [](IDiscovery& d) { return d.get_hotspots(); },
       {"get-hotspots", "--since", "30d", "--group-by", "file", "--limit", "50", "--offset", "0"},
       "get_hotspots",
       R"({"since":"30d","group_by":"file","limit":50,"offset":0})",
       "hotspots"},
      {"search_code",
       [](IDiscovery& d) { return d.search_code({.query = "TODO"}); },
       {"search-code", "--query", "TODO", "--is-regex", "false", "--source-only", "true", "--limit",
        "100", "--offset", "0"},
       "search_code",
       R"({"query":"TODO","is_regex":false,"source_only":true,"limit":100,"offset":0})",
       "matches"},
      // The optional arguments: sent after the others, and only when not empty.
      {"get_file_symbols, empty kinds",
       [](IDiscovery& d) {
         // An engaged but empty kinds vector counts as absent. No --kinds flag and no "kinds" key
         // are sent, unlike the next row.
         return d.get_file_symbols({.path = "a.py", .kinds = std::vector<std::string>{}});
       },
       {"get-file-symbols", "--path", "a.py", "--include-private", "true"},
       "get_file_symbols",
       R"({"path":"a.py","include_private":true})",
       ""},
      {"get_file_symbols, kinds",
       [](IDiscovery& d) {
         // Two kinds become "--kinds class,method" on the command line and ["class","method"] for
         // the daemon. They are appended after --include-private. include_private=false is still
         // sent, since that boolean is always present.
         return d.get_file_symbols(
             {.path = "a.py", .kinds = {{"class", "method"}}, .include_private = false});
       },
       {"get-file-symbols", "--path", "a.py", "--include-private", "false", "--kinds",
        "class,method"},
       "get_file_symbols",
       R"({"path":"a.py","include_private":false,"kinds":["class","method"]})",
       ""},
      {"get_dependencies, empty component",
       [](IDiscovery& d) { return d.get_dependencies({.component = ""}); },
       {"get-dependencies"},
       "get_dependencies",
       "{}",
       ""},
      {"get_related_files, types",
       [](IDiscovery& d) {
         // relationship_types follows the same rule as kinds: comma-joined after --path on the
         // command line, a JSON array for the daemon.
         return d.get_related_files({.path = "a.py", .relationship_types = {{"test", "config"}}});
       },
       {"get-related-files", "--path", "a.py", "--relationship-types", "test,config"},
       "get_related_files",
       R"({"path":"a.py","relationship_types":["test","config"]})",
       ""},
      {"list_files, empty pattern",
       [](IDiscovery& d) { return d.list_files({.pattern = ""}); },
       {"list-files", "--include-stats", "true", "--limit", "500", "--offset", "0"},
       "list_files",
       R"({"include_stats":true,"limit":500,"offset":0})",
       "files"},
      {"list_files, all filters",
       [](IDiscovery& d) {
         // All optional filters at once. They follow include_stats in the order pattern, path,
         // component, and limit and offset still come last. limit 100 replaces the default 500,
         // and paging still starts at offset 0.
         return d.list_files({.pattern = "**/*.py",
                              .path = "src/",
                              .component = "core",
                              .include_stats = false,
                              .limit = 100});
       },
       {"list-files", "--include-stats", "false", "--pattern", "**/*.py", "--path", "src/",
        "--component", "core", "--limit", "100", "--offset", "0"},
       "list_files",
       R"({"include_stats":false,"pattern":"**/*.py","path":"src/","component":"core","limit":100,"offset":0})",
       "files"},
      {"search_symbols, kind",
       [](IDiscovery& d) {
         // kind is placed between the query and the paging flags. The explicit limit 100 replaces
         // the default 500.
         return d.search_symbols({.query = "%", .kind = "class", .limit = 100});
       },
       {"search-symbols", "--query", "%", "--kind", "class", "--limit", "100", "--offset", "0"},
       "search_symbols",
       R"({"query":"%","kind":"class","limit":100,"offset":0})",
       "symbols"},
      {"search_symbols, empty query and kind",
       [](IDiscovery& d) { return d.search_symbols({.query = "", .kind = ""}); },
       {"search-symbols", "--query", "", "--limit", "500", "--offset", "0"},
       "search_symbols",
       R"({"query":"","limit":500,"offset":0})",
       "symbols"},
      {"get_api_endpoints, kind",
       [](IDiscovery& d) { return d.get_api_endpoints({.kind = "rest", .limit = 10}); },
       {"get-api-endpoints", "--kind", "rest", "--limit", "10", "--offset", "0"},
       "get_api_endpoints",
       R"({"kind":"rest","limit":10,"offset":0})",
       "endpoints"},
      {"get_dead_code, component",
       [](IDiscovery& d) { return d.get_dead_code({.component = "core"}); },
       {"get-dead-code", "--component", "core", "--limit", "200", "--offset", "0"},
       "get_dead_code",
       R"({"component":"core","limit":200,"offset":0})",
       "symbols"},
      {"get_hotspots, by component",
       [](IDiscovery& d) { return d.get_hotspots({.since = "7d", .group_by = "component"}); },
       {"get-hotspots", "--since", "7d", "--group-by", "component", "--limit", "50", "--offset",
        "0"},
       "get_hotspots",
       R"({"since":"7d","group_by":"component","limit":50,"offset":0})",
       "hotspots"},
      {"search_code, file pattern",
       [](IDiscovery& d) {
         // file_pattern follows the always-sent is_regex and source_only flags. is_regex=true is
         // rendered as "true" on the command line and as a JSON boolean for the daemon.
         return d.search_code({.query = "a|b", .is_regex = true, .file_pattern = "*.py"});
       },
       {"search-code", "--query", "a|b", "--is-regex", "true", "--source-only", "true",
        "--file-pattern", "*.py", "--limit", "100", "--offset", "0"},
       "search_code",
       R"({"query":"a|b","is_regex":true,"source_only":true,"file_pattern":"*.py","limit":100,"offset":0})",
       "matches"},
  };
  return cases;
}

// Each test gets a fresh temporary project, fake command line and fake daemon. The fakes record
// every run and request, so assertions can read the latest one.
class QueryCatalogue : public ::testing::Test {
 protected:
  TempDir project;
  // Records the argument vector of every command-line run in arguments() and runs(). The catalogue
  // test compares against the last entry.
  FakeCli cli;
  // Answers tool calls by the rules set on it and records each request's tool name and JSON
  // arguments in requests().
  FakeDaemon daemon;
};

TEST_F(QueryCatalogue, EveryQuerySendsItsArgumentsInOrderOnBothTransports) {
  // Every tool call gets an empty object back. Single queries therefore return {}, and paged
  // queries see a page without their result key and stop after it.
  daemon.set_default(
      [](const plovet::testing::ReceivedRequest&) { return Action::tool_answer(Value::object()); });
  // Two new objects per row. One uses the default mode and talks to the fake command line. The
  // other uses mode "mcp" with a client aimed at the fake daemon's endpoint.
  for (const QueryCase& c : query_cases()) {
    OstrelDiscovery on_cli(project.path());
    OstrelDiscovery on_daemon(project.path(), DEFAULT_TIMEOUT, "mcp", client_at(daemon.endpoint()));
    // An empty answer: a single query gives it back; a paged one ends after its first page.
    Value data =
        c.result_key.empty()
            ? Value::object()
            : Value({{c.result_key, Value::array()}, {"total_count", 0}, {"fetched_count", 0}});
    // Each call happens once per row, so the last recorded command-line run and the last daemon
    // request both belong to this row.
    QueryResult from_cli = c.call(on_cli);
    QueryResult from_daemon = c.call(on_daemon);
    // Only "data" is compared on the command-line side, because that record also carries the "raw"
    // output. The daemon record must match whole: success and data, with no raw key.
    EXPECT_EQ(from_cli["data"].dump(), data.dump()) << c.name;
    EXPECT_EQ(from_daemon.dump(), Value({{"success", true}, {"data", data}}).dump()) << c.name;

    // The command line is always invoked as "query" followed by the row's argv. get_components,
    // for example, must produce {"query","get-components"}.
    Args expected = {"query"};
    expected.insert(expected.end(), c.argv.begin(), c.argv.end());
    // Guards the back() call below against an empty record if the call never reached the fake.
    ASSERT_FALSE(cli.arguments().empty());
    EXPECT_EQ(cli.arguments().back(), expected) << c.name;
    ASSERT_FALSE(daemon.requests().empty());
    EXPECT_EQ(daemon.requests().back().tool, c.tool) << c.name;
    // Comparing dump() strings checks key order as well as content.
    // {"path":"a.py","include_private":true} fails if the keys arrive swapped.
    EXPECT_EQ(daemon.requests().back().arguments.dump(), c.arguments) << c.name;
  }
  // Exactly one run and one request per row, paged rows included. This proves an empty first page
  // never triggers a second request on either transport.
  EXPECT_EQ(cli.runs().size(), query_cases().size());
  EXPECT_EQ(daemon.requests().size(), query_cases().size());
}

}  // namespace
}  // namespace plovet::core::ostrel_discovery
