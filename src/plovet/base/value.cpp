/*
 * Gives Python-like views of a dynamic JSON value: truthiness, text form and member lookup.
 * text_form sends floats through float_repr, which rebuilds Python's float layout from the
 * shortest scientific digits of std::to_chars, and sends lists and dictionaries through
 * pyjson::dumps. member_or builds on lookup.
 */
#include "plovet/base/value.hpp"

#include "plovet/base/pyjson.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plovet::base {

bool truthy(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return false;
    case Value::value_t::boolean: return v.get<bool>();
    case Value::value_t::number_integer: return v.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
    case Value::value_t::number_float: {
      double d = v.get<double>();
      return std::isnan(d) || d != 0.0;
    }
    case Value::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Value::value_t::array:
    case Value::value_t::object: return !v.empty();
    // Any other kind, such as binary, counts as true.
    default: return true;
  }
}

std::string float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form, e.g. "1.2345e+02" or "-5e-07".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto epos = sci.find('e');
  std::string mantissa = sci.substr(0, epos);
  // The exponent follows 'e' with its sign; "+02" reads as 2.
  int exponent = std::atoi(sci.c_str() + epos + 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;

  // For 123.45 the digits are "12345" and the exponent is 2, so int_len 3 gives "123.45"; for 10
  // the digits are "1" and int_len 2 gives "10.0".
  if (exponent >= -4 && exponent < 16) {
    std::string out;
    if (exponent < 0) {
      // Exponent -4 with digits "1" gives "0." plus three zeros plus "1", that is "0.0001".
      out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
      size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out = digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out = digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  // Outside the fixed range, 1.5e-05 has digits "15" and gives "1.5e-05"; "%02d" pads the exponent
  // to at least two digits.
  if (digits.size() > 1) out += "." + digits.substr(1);
  char ebuf[16];
  int abs_exp = exponent < 0 ? -exponent : exponent;
  std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', abs_exp);
  return sign + out + ebuf;
}

std::string text_form(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "None";
    case Value::value_t::boolean: return v.get<bool>() ? "True" : "False";
    case Value::value_t::string: return v.get<std::string>();
    case Value::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Value::value_t::number_float: return float_repr(v.get<double>());
    // Lists, dictionaries and any remaining kinds use pyjson's JSON text.
    default: return pyjson::dumps(v);
  }
}

const Value* lookup(const Value& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // find on a const object never inserts, unlike operator[].
  return it == obj.end() ? nullptr : &*it;
}

Value member_or(const Value& obj, std::string_view key, Value dflt) {
  const Value* found = lookup(obj, key);
  return found ? *found : std::move(dflt);
}

}  // namespace plovet::base
