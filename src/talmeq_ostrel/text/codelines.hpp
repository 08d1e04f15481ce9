#pragma once
// Which text of a source file is code, for the line-based readers of imports and routes: a
// statement inside a comment, a docstring or a string is none.

#include <cstddef>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::codelines {

// What a language writes for comments and for strings that may run over several lines; each
// row of the language table that has such rules points at one (lang/<language>/syntax.hpp).
// One-line strings are '...' and "..." everywhere.
struct Syntax {
  std::string_view line_comment;               // "#" or "//"
  bool block_comments = false;                 // /* ... */
  std::vector<std::string_view> long_strings;  // openers that may run over lines
  // JavaScript's forms: a "/" where an operand is due opens a regular expression that ends on
  // its line (/\/*$/ holds no comment), and "${" in a backtick string runs code up to its "}".
  bool script_literals = false;
};

// For each of `lines` (a file written with `syntax`), whether it holds code: false for a line
// that begins inside a block comment or a string running over several lines (triple quotes,
// backticks and the code of their substitutions, text blocks, /* */ comments) and for a line
// that starts with a line comment. With
// no syntax (nullptr) every line is code.
std::vector<bool> code_lines(const Syntax* syntax, const std::vector<std::string_view>& lines);

// Whether byte `at` of `line` (a line that begins in code) is outside every string literal,
// regular expression literal and comment of that line; always true with no syntax (nullptr).
bool is_code_at(const Syntax* syntax, std::string_view line, size_t at);

}  // namespace talmeq_ostrel::codelines
