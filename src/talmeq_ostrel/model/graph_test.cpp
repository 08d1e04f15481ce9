/*
 * Tests the graph model: cycles() gives one sorted node list per strongly connected group of two
 * or more nodes, ordered by each group's first node, so a self-loop alone gives none; reachers()
 * over reversed() gives the nodes within a depth of the start, the start excluded; add() counts
 * repeated edges.
 */
#include "talmeq_ostrel/model/graph.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::graph {
namespace {

using Cycles = std::vector<std::vector<std::string>>;

Graph make(const std::vector<std::pair<std::string, std::string>>& edges) {
  Graph g;
  for (const auto& [a, b] : edges) g.add(a, b);
  return g;
}

TEST(Graph, OneCyclePerStronglyConnectedGroupInAStableOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> edges;
    Cycles expected;
  };
  const Case cases[] = {
      {{{"a", "b"}, {"b", "c"}}, {}},
      {{{"a", "b"}, {"b", "a"}}, {{"a", "b"}}},
      // Two cycles through b and c, and a third node: one group, not three cycles.
      {{{"c", "b"}, {"b", "c"}, {"b", "d"}, {"d", "b"}, {"c", "d"}}, {{"b", "c", "d"}}},
      // Separate groups come in the order of their first node, whatever the input order.
      {{{"z", "y"}, {"y", "z"}, {"m", "a"}, {"a", "m"}, {"a", "z"}}, {{"a", "m"}, {"y", "z"}}},
      {{{"x", "x"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cycles(make(c.edges)), c.expected);
}

TEST(Graph, LongChainsNeedNoDeepRecursion) {
  Graph g;
  const int n = 200000;
  // n chain edges plus the closing one make a single ring of n + 1 = 200,001 nodes.
  for (int i = 0; i < n; ++i) g.add("n" + std::to_string(i), "n" + std::to_string(i + 1));
  g.add("n" + std::to_string(n), "n0");
  auto found = cycles(g);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size(), static_cast<size_t>(n + 1));
}

TEST(Graph, ReachersAgainstTheEdgesToADepth) {
  Graph g = make({{"a", "b"}, {"b", "c"}, {"d", "c"}, {"e", "a"}, {"c", "e"}});
  auto back = g.reversed();
  // c's predecessors are b and d; a is two steps back via b, and e three, via a.
  EXPECT_EQ(reachers(back, {"c"}, 1), (std::set<std::string>{"b", "d"}));
  EXPECT_EQ(reachers(back, {"c"}, 2), (std::set<std::string>{"a", "b", "d"}));
  EXPECT_EQ(reachers(back, {"c"}, 10), (std::set<std::string>{"a", "b", "d", "e"}));
  // Nothing points to d, so no depth reaches anything.
  EXPECT_EQ(reachers(back, {"d"}, 3), std::set<std::string>{});
  EXPECT_EQ(g.edges["a"]["b"], 1);
  // Adding an existing edge raises its count from 1 to 2 rather than storing a second edge.
  g.add("a", "b");
  EXPECT_EQ(g.edges["a"]["b"], 2);
}

}  // namespace
}  // namespace talmeq_ostrel::graph
