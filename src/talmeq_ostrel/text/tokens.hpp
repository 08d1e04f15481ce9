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

// What a language adds to the plain identifier. Ruby's method names may end in "?", "!" or "="
// ("linked?", "save!", "name="), and its methods are called without parentheses.
struct Dialect {
  // The characters that may end an identifier. One belongs to the name when it follows it
  // directly and begins no operator ("!=", "!~", "==", "=~", "=>"); "=" only where a setter is
  // named: after "." (also past blanks: "obj.name = v" uses "name="), ":" or "def ".
  std::string_view suffixes;
  // Whether a name is also called without "(": after "." (or "&."), or when it carries a suffix
  // and is no symbol (":linked?").
  bool bare_calls = false;
  // Whether a call may give type arguments in brackets before its "(", and a composite literal
  // before its "{" (Go's `f[int64](x)` and `T[N]{}`, each written without a blank after "]").
  bool type_arguments = false;
};

inline constexpr Dialect PLAIN{};

// Whether the byte `c` may stand in an identifier: an ASCII letter, digit or "_", or a byte of a
// UTF-8 sequence (so a non-ASCII name stays whole). Every reader of names uses this one rule, so
// a name one of them finds is the name the identifier counts hold.
constexpr bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether `text` is one whole identifier.
bool is_identifier(std::string_view text);

// Whether `text` is an identifier, or one ended by a suffix of `dialect` ("linked?").
bool is_name(std::string_view text, const Dialect& dialect);

// The distinct identifiers of `text` with how often each occurs, sorted by name; with a dialect,
// an identifier and its suffix count as one name ("linked?"), not as the bare identifier.
std::vector<std::pair<std::string, int>> count_identifiers(std::string_view text,
                                                           const Dialect& dialect = PLAIN);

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

// The byte offsets at which `name` occurs in `line` as a whole identifier (of `dialect`: "linked"
// does not occur in "linked?").
std::vector<size_t> word_positions(std::string_view line, std::string_view name,
                                   const Dialect& dialect = PLAIN);

// Whether the first character after byte `end` of `line`, spaces and tabs skipped, is "(": the
// name that ends there is called.
bool called_at(std::string_view line, size_t end);

// Whether the name `name` that occurs at byte `at` of `line` is called there: followed by "("
// (see called_at), or, in a dialect with type arguments, by "[...](" or "[...]{", or, in a
// dialect with bare calls, written after "." or with its suffix.
bool called(std::string_view line, size_t at, std::string_view name, const Dialect& dialect);

}  // namespace talmeq_ostrel::tokens
