#include "plovet/base/strings.hpp"

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(Strings, AsciiLowerTouchesOnlyAsciiCapitals) {
  EXPECT_EQ(ascii_lower("UTF-8 Yes"), "utf-8 yes");
  EXPECT_EQ(ascii_lower("@[`{Z"), "@[`{z");  // the neighbours of the letter ranges stay
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");  // "ÉTé": only the T changes
  EXPECT_EQ(ascii_lower("\xE2\x84\xAA"), "\xE2\x84\xAA");            // the Kelvin sign is not ASCII
  EXPECT_EQ(ascii_lower(""), "");
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('\xC3'), '\xC3');
}

TEST(Strings, JoinPutsTheSeparatorBetweenItemsOnly) {
  struct Case {
    std::vector<std::string> items;
    std::string separator;
    std::string joined;
  };
  const Case cases[] = {
      {{}, ", ", ""},
      {{"a"}, ", ", "a"},
      {{"a", "", "c"}, ", ", "a, , c"},
      {{"x", "y"}, "\n", "x\ny"},
      {{"x", "y"}, "", "xy"},
      {{"{}", "}"}, "{", "{}{}"},  // braces are data, not format fields
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.items, c.separator), c.joined);
}

}  // namespace
}  // namespace plovet::base
