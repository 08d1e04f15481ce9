#pragma once
// Helpers of the line-based import readers: the lines of a file trimmed, words, quoted text and
// comma lists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang {

// `s` without leading blanks nor trailing blanks, "\r" and ";".
std::string_view trim_statement(std::string_view s);

// Whether `line` starts with the word `word` (followed by its end, a space or a tab).
bool starts_word(std::string_view line, std::string_view word);

// The text between the first quote (' " or `) at or after `from` and its closing quote; nullopt
// when there is none or it is empty.
std::optional<std::string> quoted(std::string_view line, size_t from = 0);

// The items of a comma list, trimmed, each without its " as alias"; empty items left out.
std::vector<std::string> split_list(std::string_view text);

// One item of a comma list and the alias it is given ("a.b as c": "a.b", "c"; "" when none).
struct ListItem {
  std::string name;
  std::string alias;
};

// The items of a comma list with their aliases, trimmed; empty items left out.
std::vector<ListItem> split_aliased_list(std::string_view text);

// Calls `visit(line, n)` with each line of `text` trimmed (trim_statement) and its 1-based number,
// except blank lines and the lines `code` marks false (`code` may be shorter than the text).
template <typename Visit>
void for_each_import_line(std::string_view text, const std::vector<bool>& code,
                          const Visit& visit) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim_statement(text.substr(start, end - start));
    start = end + 1;
    ++n;
    if (line.empty() || (n <= static_cast<int>(code.size()) && !code[n - 1])) continue;
    visit(line, n);
  }
}

// The imports of `text` for a language whose import statements each stand on one line: each
// trimmed line is handed to `read_line(line, n, out)`, which appends what it finds.
template <typename ReadLine>
std::vector<Import> imports_by_line(std::string_view text, const ReadLine& read_line) {
  std::vector<Import> out;
  for_each_import_line(text, {}, [&](std::string_view line, int n) { read_line(line, n, out); });
  return out;
}

}  // namespace talmeq_ostrel::lang
