#pragma once
// The dynamic value of the engine: context dictionaries, settings dumps, state files and reports
// are all insertion-ordered JSON values.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plovet::base {

using Value = nlohmann::ordered_json;

// Whether `v` counts as true: anything but null, false, a zero number, or an empty text, list or
// dictionary. A NaN float counts as true.
bool truthy(const Value& v);

// The text form of a value: a text unchanged, an integer in decimal, the truth values as "True"
// and "False", null as "None". Floats take their shortest round-trip form ("1.5", "10.0"); lists
// and dictionaries their compact JSON text.
std::string text_form(const Value& v);

// The shortest text that reads back to `x`, laid out as Python's repr of a float: fixed notation
// with at least one decimal ("10.0", "0.0001") for decimal exponents from -4 to 15, otherwise
// "d[.ddd]e+XX" with at least two exponent digits ("1e+16", "1.5e-05"); "nan", "inf", "-inf".
std::string float_repr(double x);

// The member `key` of the dictionary `obj`, or nullptr when `obj` is not a dictionary or lacks
// the key. Never inserts.
const Value* lookup(const Value& obj, std::string_view key);

// The member `key` of `obj` unchanged when present (null included), else `dflt`.
Value member_or(const Value& obj, std::string_view key, Value dflt);

}  // namespace plovet::base
