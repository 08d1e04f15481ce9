#pragma once
// Small helpers on text shared by the readers of every layer: cutting blanks off the ends of a
// line or a piece of one, the last part of a dotted or slashed name, a snake_case name in
// camel case; hash maps of texts looked up by views.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace talmeq_ostrel::strings {

// Spaces and tabs: what the trims take off when they are given no other characters.
inline constexpr std::string_view BLANKS = " \t";

// `s` without the leading characters that are in `chars`.
std::string_view trim_front(std::string_view s, std::string_view chars = BLANKS);

// `s` without the trailing characters that are in `chars`.
std::string_view trim_back(std::string_view s, std::string_view chars = BLANKS);

// `s` without the characters of `chars` at either end.
std::string_view trim(std::string_view s, std::string_view chars = BLANKS);

// A line of code (or a piece of one) without its indentation and without the blanks and the
// carriage return at its end: spaces and tabs in front, spaces, tabs and "\r" behind.
std::string_view trim_line(std::string_view s);

// The hash of a text, by its view: with std::equal_to<>, a container keyed by std::string finds
// a key by a std::string_view without making a string of it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
template <typename T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// The part of `name` after the last of the `separators` characters, all of `name` when none is
// in it ("a.b.C" with "." -> "C", "./routes/users" with "./" -> "users").
std::string_view last_part(std::string_view name, std::string_view separators);

// The snake_case name `snake` with each word begun in capitals and the underscores dropped:
// "family_merchants" -> "FamilyMerchants", "has_custom_avatar" -> "HasCustomAvatar" (the class
// Rails makes of a snake_case name, the accessor Laravel makes of an attribute).
std::string camel_case(std::string_view snake);

}  // namespace talmeq_ostrel::strings
