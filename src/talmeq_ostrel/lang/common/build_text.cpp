// Calls, lists and literals of C-family build files.

#include "talmeq_ostrel/lang/common/build_text.hpp"

#include <cctype>

namespace talmeq_ostrel::lang {

namespace {

// The cast to unsigned char keeps bytes above 0x7f from reaching isspace as negative values.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool opens(char c) { return c == '(' || c == '[' || c == '{'; }
bool closes(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

// An ordinary literal also ends after a line break, so a stray quote cannot swallow the rest of
// the file. A backslash skips the byte after it. For example, with "a\"b" at 0, the escape at 2
// skips 3, and the closing quote at 5 returns 6. A """ literal that is never closed runs to the
// end.
size_t after_literal(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '"') return at;
  if (text.substr(at, 3) == "\"\"\"") {
    size_t end = text.find("\"\"\"", at + 3);
    return end == std::string_view::npos ? text.size() : end + 3;
  }
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"' || text[i] == '\n') {
      return i + 1;
    }
  }
  return text.size();
}

std::string without_comments(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      i = after_literal(text, i);
      continue;
    }
    size_t end = i;
    if (text.substr(i, 2) == "//") {
      end = text.find('\n', i);
    } else if (text.substr(i, 2) == "/*") {
      end = text.find("*/", i + 2);
      if (end != std::string_view::npos) end += 2;
    } else {
      ++i;
      continue;
    }
    if (end == std::string_view::npos) end = text.size();
    for (size_t j = i; j < end; ++j)
      if (out[j] != '\n') out[j] = ' ';
    i = end;
  }
  return out;
}

// The three kinds of bracket share one depth and are not paired: in "(]" the "]" closes the "(" at
// 0. A bracket inside a string literal is not counted.
size_t closing_bracket(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size();) {
    if (text[i] == '"') {
      i = after_literal(text, i);
      continue;
    }
    if (opens(text[i])) ++depth;
    if (closes(text[i]) && --depth == 0) return i;
    ++i;
  }
  return std::string_view::npos;
}

// If the list never closes, `close` becomes the end of the text and the items run to there. The
// loop goes up to `close` inclusive so the last item is flushed.
std::vector<std::string_view> list_items(std::string_view bracketed) {
  std::vector<std::string_view> items;
  if (bracketed.empty() || !opens(bracketed.front())) return items;
  size_t close = closing_bracket(bracketed, 0);
  if (close == std::string_view::npos) close = bracketed.size();
  size_t start = 1;
  for (size_t i = 1; i <= close;) {
    if (i < close && bracketed[i] == '"') {
      i = after_literal(bracketed, i);
      continue;
    }
    // A nested bracket is jumped over whole, so its commas do not split the outer list. An inner
    // bracket that never closes ends the scan at `close`.
    if (i < close && opens(bracketed[i])) {
      size_t inner = closing_bracket(bracketed, i);
      i = inner == std::string_view::npos ? close : inner + 1;
      continue;
    }
    if (i == close || bracketed[i] == ',') {
      std::string_view item = trimmed(bracketed.substr(start, i - start));
      // An empty item, such as the one after a trailing comma, is dropped.
      if (!item.empty()) items.push_back(item);
      start = i + 1;
    }
    ++i;
  }
  return items;
}

// The literal must end exactly at the item's end. In "\"a\" + \"b\"", after_literal returns 3, not
// 9, so the result is nullopt.
std::optional<std::string> string_literal(std::string_view item) {
  item = trimmed(item);
  if (item.size() < 2 || item.front() != '"' || after_literal(item, 0) != item.size() ||
      item.back() != '"')
    return std::nullopt;
  return std::string(item.substr(1, item.size() - 2));
}

// The label must be followed by ":" once blanks are skipped. So "names: []" does not match "name",
// while "path : \"P\"" matches "path". The first matching item wins.
std::optional<std::string_view> labelled(const std::vector<std::string_view>& items,
                                         std::string_view label) {
  for (std::string_view item : items) {
    if (!item.starts_with(label)) continue;
    std::string_view rest = trimmed(item.substr(label.size()));
    if (rest.starts_with(':')) return trimmed(rest.substr(1));
  }
  return std::nullopt;
}

}  // namespace talmeq_ostrel::lang
