/*
 * Names a value's kind for messages and extracts exact 64-bit integers. Both switch on the JSON
 * type, and each treats an unsigned value above the int64 maximum apart.
 */
#include "plovet/base/value_checks.hpp"

#include <limits>

namespace plovet::base {

namespace {

// The int64 maximum as unsigned, so stored unsigned values compare without a signed overflow.
constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// One kind's names: in the plain vocabulary, then in the JSON one.
struct KindNames {
  std::string_view plain;
  std::string_view json;
};

KindNames names_of(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return {"none", "null"};
    case Value::value_t::boolean: return {"a truth value", "a boolean"};
    case Value::value_t::number_integer: return {"an integer", "an integer"};
    case Value::value_t::number_unsigned:
      return {"an integer",
              v.get<std::uint64_t>() > kInt64Max ? "an integer beyond 64 bits" : "an integer"};
    case Value::value_t::number_float: return {"a float", "a float"};
    case Value::value_t::string: return {"a text", "a string"};
    case Value::value_t::array: return {"a list", "an array"};
    case Value::value_t::object: return {"a dictionary", "an object"};
    default: return {"a binary value", "an unsupported value"};
  }
}

}  // namespace

std::optional<std::int64_t> exact_int64(const Value& v) {
  // Checked first: an unsigned value fits only up to kInt64Max, so 2^63 gives nullopt.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > kInt64Max) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::string_view kind_in_words(const Value& v, KindWords words) {
  const KindNames names = names_of(v);
  return words == KindWords::json ? names.json : names.plain;
}

}  // namespace plovet::base
