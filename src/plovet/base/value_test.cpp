/*
 * Tests the value helpers: which values count as true, the text form of each kind, the shortest
 * round-trip float layout, and lookups that leave the object unchanged. The table-driven cases
 * check every row, and on a truthiness failure the message carries the value's dump.
 */
#include "plovet/base/value.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(Value, TruthyFollowsTheCountsAsTrueRule) {
  struct Case {
    Value v;
    bool expected;
  };
  // Null, false, a zero of any numeric kind (including -0.0), an empty string, an empty array and
  // an empty object are false. NaN, the string "0" and an object whose only member is null are
  // true.
  const Case cases[] = {
      {Value(), false},
      {Value(false), false},
      {Value(true), true},
      {Value(0), false},
      {Value(-1), true},
      {Value(0u), false},
      {Value(0.0), false},
      {Value(-0.0), false},
      {Value(std::nan("")), true},
      {Value(0.5), true},
      {Value(""), false},
      {Value("0"), true},
      {Value::array(), false},
      {Value::array({1}), true},
      {Value::object(), false},
      {Value{{"a", nullptr}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(truthy(c.v), c.expected) << c.v.dump();
}

TEST(Value, TextForm) {
  EXPECT_EQ(text_form(Value("a b")), "a b");
  EXPECT_EQ(text_form(Value(-42)), "-42");
  // The largest unsigned 64-bit value must print with all its digits, not wrapped to a negative
  // number or rounded through a double.
  EXPECT_EQ(text_form(Value(18446744073709551615u)), "18446744073709551615");
  EXPECT_EQ(text_form(Value(true)), "True");
  EXPECT_EQ(text_form(Value(false)), "False");
  EXPECT_EQ(text_form(Value()), "None");
  EXPECT_EQ(text_form(Value(2.5)), "2.5");
  // Objects and arrays print as compact JSON with one blank after each colon and each comma.
  EXPECT_EQ(text_form(Value{{"a", {1, "x"}}}), R"({"a": [1, "x"]})");
}

TEST(Value, FloatReprMatchesTheShortestRoundTripLayout) {
  struct Case {
    double x;
    const char* text;
  };
  // Whole numbers keep ".0" and stay in plain decimals up to 1e15. From 1e16 upward, and below
  // 0.0001, the exponent form is used with an explicit sign and at least two exponent digits
  // ("1e-05", "1e+16").
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {10.0, "10.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456.789, "123456.789"},
      {-2.5e-7, "-2.5e-07"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_repr(c.x), c.text);
}

TEST(Value, LookupNeverInsertsAndMemberOrKeepsNull) {
  const Value obj = {{"a", nullptr}, {"b", 1}};
  ASSERT_NE(lookup(obj, "a"), nullptr);
  EXPECT_TRUE(lookup(obj, "a")->is_null());
  EXPECT_EQ(lookup(obj, "missing"), nullptr);
  EXPECT_EQ(lookup(Value::array(), "a"), nullptr);
  EXPECT_TRUE(member_or(obj, "a", 5).is_null());
  EXPECT_EQ(member_or(obj, "c", 5), 5);
  // After the lookups of missing keys the object still has exactly its two members.
  EXPECT_EQ(obj.size(), 2u);
}

}  // namespace
}  // namespace plovet::base
