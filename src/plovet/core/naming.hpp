#pragma once
// Naming conventions read from type names: the word split of a name, its suffix and prefix words,
// and the count of those words over a list of symbol records. One implementation for every
// module that discovers naming patterns; each module exposes it under its own names and limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/value.hpp"

namespace plovet::core::naming {

using Value = plovet::base::Value;

// The limits a module applies. Lengths count Unicode code points.
struct NamingLimits {
  // Least number of names that must give a word before it is listed in "suffixes"/"prefixes".
  std::int64_t min_occurrences;
  // Least length of a suffix word, and of a prefix word longer than one character.
  std::size_t min_length;
  // Greatest length of a suffix word.
  std::size_t max_length;
  // Greatest length of a prefix word; nullopt for none.
  std::optional<std::size_t> max_prefix_length;
  // How many of the most frequent words the "suffix_counts" and "prefix_counts" objects hold.
  std::size_t suffix_counts_size;
  std::size_t prefix_counts_size;
};

// The words of `name`, left to right: the non-overlapping matches of
// [A-Z]?[a-z]+|[A-Z]+(?=[A-Z][a-z]|\d|\W|$)|\d+ with ASCII letter classes, \d any Unicode decimal
// digit and \W any character that is not a Unicode letter, number or "_" ("JSONParser" -> JSON,
// Parser; "SQL_Query" -> Query; "OAuth2Client" -> O, Auth, 2, Client). Empty when no word
// matches. Invalid UTF-8 never matches inside a word. Throws nothing but allocation failure.
std::vector<std::string> split_words(std::string_view name);

// The last word of `name` when it has at least two words and the last one is from
// `limits.min_length` to `limits.max_length` characters long; otherwise nullopt.
std::optional<std::string> suffix_word(std::string_view name, const NamingLimits& limits);

// The first word of `name` when it has at least two words and the first one is either a single
// upper-case letter or from `limits.min_length` to `limits.max_prefix_length` (when set)
// characters long; otherwise nullopt. A one-character lower-case letter or digit is never a
// prefix.
std::optional<std::string> prefix_word(std::string_view name, const NamingLimits& limits);

// The component patterns of `symbols` (a list of symbol records; each record's "name" is read):
// {"suffixes", "prefixes", "suffix_counts", "prefix_counts", "total_analyzed"}. Records whose
// name is missing, null, not text, empty or shorter than 3 characters are skipped and not counted.
// The lists hold every word given by at least `min_occurrences` names; the count objects hold the
// first `suffix_counts_size` / `prefix_counts_size` words; all ordered by count, highest first,
// equal counts in order of first appearance. Throws TypeError when `symbols` is not a list or
// one of its items is not an object.
Value component_patterns(const Value& symbols, const NamingLimits& limits);

}  // namespace plovet::core::naming
