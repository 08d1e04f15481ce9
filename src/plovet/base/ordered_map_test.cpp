/*
 * Checks that OrderedMap keeps a repeated key at its first position with its last value, and that
 * find and contains answer for present and missing keys.
 */
#include "plovet/base/ordered_map.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(OrderedMap, KeepsFirstPositionAndLastValue) {
  // scope_B appears twice, so it stays first and takes "z", leaving two entries.
  OrderedMap<std::string, std::string> map{{"scope_B", "x"}, {"default", "y"}, {"scope_B", "z"}};
  EXPECT_EQ(Entries(map.begin(), map.end()), (Entries{{"scope_B", "z"}, {"default", "y"}}));
  map.insert_or_assign("default", "w");
  // A new key goes to the end, while the reassigned "default" keeps second place.
  map.insert_or_assign("scope_A", "v");
  EXPECT_EQ(Entries(map.begin(), map.end()),
            (Entries{{"scope_B", "z"}, {"default", "w"}, {"scope_A", "v"}}));
  EXPECT_EQ(map.size(), 3u);
}

TEST(OrderedMap, FindAnswersNullForAMissingKey) {
  const OrderedMap<int, std::string> map{{2, "b"}, {1, "a"}};
  ASSERT_NE(map.find(1), nullptr);
  EXPECT_EQ(*map.find(1), "a");
  EXPECT_EQ(map.find(3), nullptr);
  EXPECT_TRUE(map.contains(2));
  EXPECT_FALSE(map.contains(0));
  EXPECT_TRUE((OrderedMap<int, int>{}).empty());
}

}  // namespace
}  // namespace plovet::base
