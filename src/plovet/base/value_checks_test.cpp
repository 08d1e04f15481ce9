/*
 * Tests that exact_int64 accepts only integers across the signed range, and checks the kind names
 * in both vocabularies.
 */
#include "plovet/base/value_checks.hpp"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(ValueChecks, ExactInt64TakesOnlyIntegersInTheSignedRange) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(exact_int64(Value(5)), 5);
  EXPECT_EQ(exact_int64(Value(-5)), -5);
  EXPECT_EQ(exact_int64(Value(min)), min);
  // An unsigned value equal to the int64 maximum still converts; one more falls out of range.
  EXPECT_EQ(exact_int64(Value(static_cast<std::uint64_t>(max))), max);
  EXPECT_EQ(exact_int64(Value(static_cast<std::uint64_t>(max) + 1)), std::nullopt);
  // Booleans, floats and the text "5" are refused, although the JSON library could convert them.
  for (const Value& other :
       {Value(true), Value(5.0), Value("5"), Value(nullptr), Value::array({5}), Value::object()})
    EXPECT_EQ(exact_int64(other), std::nullopt) << other.dump();
}

TEST(ValueChecks, KindInWordsInBothVocabularies) {
  struct Case {
    Value value;
    std::string_view plain;
    std::string_view json;
  };
  const Case cases[] = {
      {nullptr, "none", "null"},
      {false, "a truth value", "a boolean"},
      {-3, "an integer", "an integer"},
      {std::uint64_t{18446744073709551615u}, "an integer", "an integer beyond 64 bits"},
      {std::uint64_t{7}, "an integer", "an integer"},
      {1.5, "a float", "a float"},
      {"x", "a text", "a string"},
      {Value::array(), "a list", "an array"},
      {Value::object(), "a dictionary", "an object"},
      {Value::binary({1, 2}), "a binary value", "an unsupported value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_in_words(c.value), c.plain) << c.value.type_name();
    EXPECT_EQ(kind_in_words(c.value, KindWords::json), c.json) << c.value.type_name();
  }
}

}  // namespace
}  // namespace plovet::base
