#pragma once
// Reading the calls and lists of a build file written in a C-family syntax (Swift's
// Package.swift, sbt's build.sbt): its comments blanked, brackets matched past string literals,
// the items of an argument list or an array, and labelled arguments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang {

// `text` with its `//` and `/* */` comments made blanks of the same length (line breaks kept);
// string literals ("...", """...""") kept as written, a "//" inside one (a URL) included.
std::string without_comments(std::string_view text);

// Where the string literal that starts at `at` ends (the index after its closing quote, or the
// end of `text`); `at` itself when no literal starts there.
size_t after_literal(std::string_view text, size_t at);

// Where the bracket ("(", "[" or "{") at `open` closes, brackets of the three kinds counted and
// string literals passed over; npos when it does not close.
size_t closing_bracket(std::string_view text, size_t open);

// The items of the list that the first character of `bracketed` opens ("(", "[" or "{"), up to
// its closing bracket: the text between the commas at the list's own level, trimmed; empty items
// left out.
std::vector<std::string_view> list_items(std::string_view bracketed);

// The text of the string literal that `item` is ("\"Models\"" -> Models); nullopt when it is no
// single literal.
std::optional<std::string> string_literal(std::string_view item);

// The value of the argument labelled `label` among `items` ("name: \"X\"" -> "\"X\""), trimmed;
// nullopt when no item has that label.
std::optional<std::string_view> labelled(const std::vector<std::string_view>& items,
                                         std::string_view label);

}  // namespace talmeq_ostrel::lang
