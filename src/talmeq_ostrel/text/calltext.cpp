// Text helpers of the line-based readers (calltext.hpp).

#include "talmeq_ostrel/text/calltext.hpp"

#include <algorithm>

#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::calltext {

namespace {

// A backtick counts as a quote too, so template strings are skipped whole, just like '...' and
// "...".
bool is_quote(char c) { return c == '\'' || c == '"' || c == '`'; }

// Moves `pos` past the string literal that starts at it (a quote); to the end when unclosed.
void skip_literal(std::string_view s, size_t& pos) {
  // A backslash makes the loop step two bytes, so an escaped quote does not close the literal. For
  // example, skipping 'ab' from pos 0 stops at the closing quote (byte 3) and leaves pos at 4.
  char quote = s[pos++];
  while (pos < s.size() && s[pos] != quote) pos += s[pos] == '\\' ? 2 : 1;
  // The clamp matters when the literal is unclosed, or when a backslash is the last byte and
  // pushed pos one past the end.
  pos = std::min(pos + 1, s.size());
}

}  // namespace

std::optional<std::string> literal_at(std::string_view s, size_t& pos) {
  size_t at = pos;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  // A prefix byte is skipped only when it and the next byte do not form an identifier according to
  // tokens::is_identifier.
  while (at < s.size() && std::string_view("rRbBuUf@").find(s[at]) != std::string_view::npos &&
         at + 1 < s.size() && !tokens::is_identifier(s.substr(at, 2)))
    ++at;
  // Every nullopt return leaves the caller's pos where it was.
  if (at >= s.size() || !is_quote(s[at])) return std::nullopt;
  size_t open = at;
  skip_literal(s, at);
  // An unclosed literal ends at the last byte of s, which normally is not the opening quote. For
  // example, "ab (no closing quote) gives open 0, close 2 and 'b', so it fails. A lone quote gives
  // close == open. An empty "" gives close 1 and an empty string.
  size_t close = at - 1;
  if (close <= open || s[close] != s[open]) return std::nullopt;
  pos = at;
  return std::string(s.substr(open + 1, close - open - 1));
}

// When a literal fails at i, skip_literal still moves past the rest of it, so quotes inside an
// unclosed string are not read as new literals.
std::vector<std::string> literals(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    if (!is_quote(s[i])) {
      ++i;
      continue;
    }
    size_t pos = i;
    if (auto lit = literal_at(s, pos)) {
      out.push_back(*lit);
      i = pos;
    } else {
      skip_literal(s, i);
    }
  }
  return out;
}

// depth starts at 1 for the bracket at `open`, and every kind of bracket counts. For example, with
// lines "f(a," and "  b)" and open 1, the result is "a,   b" and last_line becomes 1. With no
// closing bracket, last_line stays at `i`.
std::string call_args(const Lines& lines, size_t i, size_t open, size_t* last_line) {
  std::string args;
  if (last_line) *last_line = i;
  int depth = 1;
  size_t pos = open + 1;
  for (size_t n = 0; n < MAX_CALL_LINES && i < lines.size(); ++n, ++i, pos = 0) {
    std::string_view line = lines[i];
    if (n > 0) args += ' ';
    while (pos < line.size()) {
      char c = line[pos];
      if (is_quote(c)) {
        size_t start = pos;
        skip_literal(line, pos);
        // Literals are copied whole, so brackets inside them never change depth. A literal that
        // runs past its line stops at the line's end.
        args.append(line.substr(start, pos - start));
        continue;
      }
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
        if (last_line) *last_line = i;
        return args;
      }
      args += c;
      ++pos;
    }
  }
  return args;
}

// The loop also runs at pos == size to flush the last part. Empty parts are dropped, so "a,,b"
// gives two parts and "" gives none. Quotes are skipped, so commas in strings do not cut.
std::vector<std::string> split_args(std::string_view args) {
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0, pos = 0;
  while (pos <= args.size()) {
    if (pos == args.size() || (args[pos] == ',' && depth == 0)) {
      std::string_view part = strings::trim_line(args.substr(start, pos - start));
      if (!part.empty()) parts.emplace_back(part);
      start = ++pos;
      continue;
    }
    char c = args[pos];
    if (is_quote(c)) {
      skip_literal(args, pos);
      continue;
    }
    // Only top-level commas cut: "f(a, b), c" gives "f(a, b)" and "c".
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    ++pos;
  }
  return parts;
}

std::string dotted_name(std::string_view s) {
  s = strings::trim_line(s);
  size_t start = 0;
  // Every piece between dots must pass tokens::is_identifier. This includes the empty piece that
  // an empty text, or a leading, trailing or doubled dot, produces.
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) dot = s.size();
    if (!tokens::is_identifier(s.substr(start, dot - start))) return "";
    start = dot + 1;
  }
  return std::string(s);
}

}  // namespace talmeq_ostrel::calltext
