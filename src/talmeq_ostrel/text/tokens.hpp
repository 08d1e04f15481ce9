#pragma once
// Identifiers in source text, the raw material of the name-based tools (callers, references,
// impact, dead code). An identifier is a run of ASCII letters, digits and "_" (bytes of UTF-8
// sequences count as letters, so a non-ASCII name stays whole) that does not start with a digit.
// No parsing: comments and strings count like code, which errs on the side of "used".

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmeq_ostrel::tokens {

// Whether `text` is one whole identifier.
bool is_identifier(std::string_view text);

// The distinct identifiers of `text` with how often each occurs, sorted by name.
std::vector<std::pair<std::string, int>> count_identifiers(std::string_view text);

// Counts the identifiers of a text handed over in pieces (a file too large to hold whole), with
// the result count_identifiers gives for the whole text: an identifier cut by the end of a piece
// is held back until the rest of it arrives.
class PieceCounter {
 public:
  void add(std::string_view piece);
  // The counts of everything added, sorted by name. The counter is empty afterwards.
  std::vector<std::pair<std::string, int>> finish();

 private:
  void count(std::string_view text);
  std::string held_;  // the end of the last piece that may continue in the next
  std::map<std::string, int, std::less<>> counts_;
};

// The identifier `s` starts with, and the one it ends with ("" when there is none).
std::string_view leading_identifier(std::string_view s);
std::string_view trailing_identifier(std::string_view s);

// The byte offsets at which `name` occurs in `line` as a whole identifier.
std::vector<size_t> word_positions(std::string_view line, std::string_view name);

// Whether the first character after byte `end` of `line`, spaces and tabs skipped, is "(": the
// name that ends there is called.
bool called_at(std::string_view line, size_t end);

}  // namespace talmeq_ostrel::tokens
