// The graph, hierarchy, test, usage and endpoint tools answer the same over the command line,
// over the daemon and in process, on the shop.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "plovet/base/pyjson.hpp"
#include "plovet/core/toolwire.hpp"
#include "support/ostrel_fixture.hpp"
#include "support/ostrel_shop_fixture.hpp"

namespace talmeq_ostrel {
namespace {

namespace wire = plovet::core::toolwire;
using engine::Value;

// One tool call written twice: as command-line flags, kebab-case with lists comma-joined, and as
// JSON arguments for the daemon and in-process calls.
struct Query {
  std::string tool;
  std::vector<std::string> flags;
  Value arguments;
};

// Paging arguments are included. get-callers with limit 4 and offset 2 checks that a cut page
// still reports the full total_count.
const Query kQueries[] = {
    {"get-components", {}, Value::object()},
    {"get-dependencies", {"--component", "src/shop"}, {{"component", "src/shop"}}},
    {"find-circular-dependencies", {"--level", "component"}, {{"level", "component"}}},
    {"find-circular-dependencies", {"--level", "file"}, {{"level", "file"}}},
    {"get-type-hierarchy",
     {"--fqn", "src.shop.models.Product", "--direction", "both", "--depth", "5"},
     {{"fqn", "src.shop.models.Product"}, {"direction", "both"}, {"depth", 5}}},
    {"get-tests-for",
     {"--path", "src/shop/cart.py", "--include-indirect", "true"},
     {{"path", "src/shop/cart.py"}, {"include_indirect", true}}},
    {"get-code-for-test", {"--path", "tests/test_cart.py"}, {{"path", "tests/test_cart.py"}}},
    {"get-related-files",
     {"--path", "src/api/app.py", "--relationship-types", "imports,test,config"},
     {{"path", "src/api/app.py"}, {"relationship_types", {"imports", "test", "config"}}}},
    {"get-callers",
     {"--fqn", "src.shop.pricing.compute_price", "--depth", "2", "--limit", "4", "--offset", "2"},
     {{"fqn", "src.shop.pricing.compute_price"}, {"depth", 2}, {"limit", 4}, {"offset", 2}}},
    {"get-references",
     {"--fqn", "src.shop.pricing.compute_price", "--limit", "100", "--offset", "0"},
     {{"fqn", "src.shop.pricing.compute_price"}, {"limit", 100}, {"offset", 0}}},
    {"analyze-impact",
     {"--fqn", "src.shop.pricing.compute_price", "--depth", "3", "--include-tests", "true"},
     {{"fqn", "src.shop.pricing.compute_price"}, {"depth", 3}, {"include_tests", true}}},
    {"get-dead-code", {"--limit", "200", "--offset", "0"}, {{"limit", 200}, {"offset", 0}}},
    {"get-api-endpoints",
     {"--kind", "GET", "--limit", "200", "--offset", "0"},
     {{"kind", "GET"}, {"limit", 200}, {"offset", 0}}},
};

// Each query runs three ways on one shop: through the ostrel command line, through a Toolwire
// client against the running daemon, and through engine::call in process. The daemon and
// in-process answers must equal the command line's JSON.
TEST(Transports, EveryToolAnswersTheSameOverBoth) {
  plovet::testing::TempDir dir;
  // The shop is written before the daemon and the client are made on its directory.
  plovet::testing::make_ostrel_shop(dir.path());
  plovet::testing::RunningDaemon daemon(dir.path());
  wire::Toolwire client(dir.path());
  std::map<std::string, Value> answers;
  for (const auto& q : kQueries) {
    std::vector<std::string> args{"query", q.tool};
    args.insert(args.end(), q.flags.begin(), q.flags.end());
    auto cli = plovet::testing::run_ostrel(dir.path(), args);
    // A failing command stops the test here, and the message shows stderr.
    ASSERT_EQ(cli.exit_code, 0) << q.tool << ": " << cli.err;
    Value over_cli = plovet::base::pyjson::loads(cli.out);
    std::string snake = q.tool;
    // Tool names over the daemon are snake_case: get-tests-for becomes get_tests_for.
    std::replace(snake.begin(), snake.end(), '-', '_');
    EXPECT_EQ(client.call_tool(snake, q.arguments), over_cli) << q.tool;

    const engine::Tool* tool = engine::find_tool(q.tool);
    auto db = store::Db::open(dir.path(), false);
    // args_from_json turns the JSON arguments into the tool's own arguments, the same form the
    // other paths reach.
    EXPECT_EQ(engine::call(*tool, {db, dir.path()}, engine::args_from_json(*tool, q.arguments)),
              over_cli)
        << q.tool;
    // Keeps the command-line answer so the checks below can read what the shop holds.
    answers[q.tool] = over_cli;
  }
  // What the shop holds, as the transports report it.
  EXPECT_EQ(answers["find-circular-dependencies"]["cycles"][0]["nodes"],
            (Value{"src/shop/cart.py", "src/shop/pricing.py"}));
  // 6 callers in total, but the page at offset 2 with limit 4 holds only items 2 to 5, so 4 are
  // shown.
  EXPECT_EQ(answers["get-callers"]["total_count"], 6);
  EXPECT_EQ(answers["get-callers"]["callers"].size(), 4u);
  EXPECT_EQ(answers["get-dead-code"]["symbols"].size(), 1u);
  EXPECT_EQ(answers["get-dead-code"]["symbols"][0]["name"], "unused_discount");
  EXPECT_EQ(answers["get-api-endpoints"]["total_count"], 2);
  EXPECT_EQ(answers["get-type-hierarchy"]["descendants"][0]["name"], "DigitalProduct");

  // Refusals surface over the daemon as MCPToolError, both for a ".." path and for an unknown
  // relationship name.
  EXPECT_THROW(client.call_tool("get_tests_for", {{"path", "../shop/cart.py"}}),
               wire::MCPToolError);
  EXPECT_THROW(client.call_tool("get_related_files",
                                {{"path", "src/api/app.py"}, {"relationship_types", {"x"}}}),
               wire::MCPToolError);
  auto refused = plovet::testing::run_ostrel(
      dir.path(), {"query", "get-code-for-test", "--path", "/etc/passwd"});
  // On the command line, a refused path gives exit code 1 and writes nothing to stdout.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace talmeq_ostrel
