/*
 * Checks that Tally keeps first-entry order, sums repeated adds, and orders most_common by count
 * with ties left in entry order.
 */
#include "plovet/base/tally.hpp"

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

using Entries = std::vector<Tally::Entry>;

TEST(TallyTest, KeepsFirstEntryOrderAndAddsUp) {
  Tally t;
  EXPECT_TRUE(t.empty());
  t.add("b");
  t.add("a", 3);
  t.add("b", 2);
  // b entered first, so it stays first although a reaches the same count, 3.
  EXPECT_EQ(t.entries(), (Entries{{"b", 3}, {"a", 3}}));
  EXPECT_EQ(t.count("b"), 3);
  EXPECT_EQ(t.count("missing"), 0);
  EXPECT_EQ(t.size(), 2u);
}

TEST(TallyTest, MostCommonSortsByCountAndKeepsTiesInFirstEntryOrder) {
  Tally t;
  for (const char* key :
       {"zeta", "alpha", "mid", "alpha", "zeta", "last", "mid", "top", "top", "top"})
    t.add(key);
  // zeta, alpha and mid all reach 2; the stable sort keeps them in the order they first entered.
  EXPECT_EQ(t.most_common(),
            (Entries{{"top", 3}, {"zeta", 2}, {"alpha", 2}, {"mid", 2}, {"last", 1}}));
  EXPECT_EQ(t.most_common(2), (Entries{{"top", 3}, {"zeta", 2}}));
  EXPECT_EQ(t.most_common(0), Entries{});
  EXPECT_EQ(t.most_common(99).size(), 5u);
  // Case matters: two spellings are two keys.
  t.add("Top");
  EXPECT_EQ(t.count("Top"), 1);
  EXPECT_EQ(Tally().most_common(), Entries{});
}

}  // namespace
}  // namespace plovet::base
