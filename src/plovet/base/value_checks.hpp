#pragma once
// Checks of a dynamic value's kind, for code that takes values from JSON documents or context
// dictionaries: whole numbers that fit in 64 signed bits, and the kind of a value in words for
// error messages (never the value itself, which may be long or secret).

#include <cstdint>
#include <optional>
#include <string_view>

#include "plovet/base/value.hpp"

namespace plovet::base {

// The integer `v` holds when it is a JSON integer within the signed 64-bit range; nullopt for an
// unsigned integer above it and for every other kind (booleans and floats included, which the
// JSON library would convert silently). Never throws.
std::optional<std::int64_t> exact_int64(const Value& v);

// The two vocabularies of kind names.
enum class KindWords {
  // The engine's own words: "none", "a truth value", "an integer", "a float", "a text", "a list",
  // "a dictionary", "a binary value".
  plain,
  // The words of a JSON document: "null", "a boolean", "an integer" ("an integer beyond 64 bits"
  // above the signed range), "a float", "a string", "an array", "an object",
  // "an unsupported value".
  json,
};

// A short name of the kind of `v`, with its article, in the vocabulary `words`. Never throws.
std::string_view kind_in_words(const Value& v, KindWords words = KindWords::plain);

}  // namespace plovet::base
