// Which lines and bytes of a source file are code (codelines.hpp).

#include "talmeq_ostrel/text/codelines.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::codelines {

namespace {

constexpr size_t NONE = std::string_view::npos;

// Where the reading stands between two bytes: the closer of the comment or string open there
// ("" in code) and, for each template substitution ("${") open around it, how many braces are
// open inside it.
struct Position {
  std::string_view closer;
  std::vector<int> substitutions;
  bool in_code() const { return closer.empty() && substitutions.empty(); }
};

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Whether a "/" at byte `at` of `line` starts a regular expression rather than a division: it
// does where an operand is due, that is at the start of the line, after an operator or an
// opening bracket, or after a keyword such as `return`; not after a name, a number, a closing
// bracket, a string or "++".
bool operand_due(std::string_view line, size_t at) {
  static constexpr std::array<std::string_view, 14> KEYWORDS{
      "return", "typeof", "instanceof", "in", "of",   "new",   "delete",
      "void",   "throw",  "case",       "do", "else", "yield", "await"};
  std::string_view before = strings::trim_back(line.substr(0, at));
  if (before.empty()) return true;
  char last = before.back();
  if (last == '+' || last == '-') return before.size() < 2 || before[before.size() - 2] != last;
  if (std::string_view("(,=:[!&|?{};*%<>~^").find(last) != NONE) return true;
  size_t start = before.size();
  while (start > 0 && is_word_char(before[start - 1])) --start;
  std::string_view word = before.substr(start);
  return std::find(KEYWORDS.begin(), KEYWORDS.end(), word) != KEYWORDS.end();
}

// The byte of `line` that closes the regular expression opened by the "/" at `at` (a "/"
// outside a [...] class), or NONE when the line ends first: such a "/" was a division.
size_t regex_end(std::string_view line, size_t at) {
  bool in_class = false;
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '[')
      in_class = true;
    else if (line[i] == ']')
      in_class = false;
    else if (line[i] == '/' && !in_class)
      return i;
  }
  return NONE;
}

// The byte of `line` that closes the quoted string opened at `at` (line.size() or past it when
// the line ends first).
size_t quote_end(std::string_view line, size_t at) {
  size_t end = at + 1;
  while (end < line.size() && line[end] != line[at]) end += line[end] == '\\' ? 2 : 1;
  return end;
}

// Reads one line written with a syntax, from the position left by the line before.
class LineReader {
 public:
  LineReader(const Syntax& syntax, std::string_view line, Position& position)
      : syntax_(syntax), line_(line), position_(position) {}

  // Moves up to byte `stop`, updating the position; returns whether `stop` lies in a one-line
  // string, a regular expression or a line comment.
  bool read_to(size_t stop) {
    for (size_t i = 0; i < stop && i < line_.size(); ++i) {
      if (!position_.closer.empty()) {
        i = step_in_long(i);
        continue;
      }
      if (line_.substr(i).starts_with(syntax_.line_comment)) return true;
      size_t opener = long_opener(i);
      if (opener > 0) {
        i += opener - 1;
        continue;
      }
      size_t end = one_line_literal_end(i);
      if (end == NONE) {
        track_substitution(i);
        continue;
      }
      if (stop <= end) return true;
      i = end;
    }
    return false;
  }

 private:
  // Inside a comment or string running over lines: the last byte taken at `i`.
  size_t step_in_long(size_t i) {
    std::string_view rest = line_.substr(i);
    if (line_[i] == '\\' && position_.closer != "*/") return i + 1;
    if (syntax_.script_literals && position_.closer == "`" && rest.starts_with("${")) {
      position_.substitutions.push_back(0);
      position_.closer = {};
      return i + 1;
    }
    if (!rest.starts_with(position_.closer)) return i;
    size_t last = i + position_.closer.size() - 1;
    position_.closer = {};
    return last;
  }

  // The length of the block comment or long string opener at `i` (0 when none), which it opens.
  size_t long_opener(size_t i) {
    std::string_view rest = line_.substr(i);
    if (syntax_.block_comments && rest.starts_with("/*")) {
      position_.closer = "*/";
      return 2;
    }
    for (std::string_view opener : syntax_.long_strings)
      if (rest.starts_with(opener)) {
        position_.closer = opener;
        return opener.size();
      }
    return 0;
  }

  // The closing byte of the quoted string or regular expression that opens at `i`, or NONE.
  size_t one_line_literal_end(size_t i) const {
    if (line_[i] == '"' || line_[i] == '\'') return quote_end(line_, i);
    if (syntax_.script_literals && line_[i] == '/' && operand_due(line_, i))
      return regex_end(line_, i);
    return NONE;
  }

  // In the code of a substitution, its closing "}" goes back into the template literal.
  void track_substitution(size_t i) {
    if (position_.substitutions.empty()) return;
    int& braces = position_.substitutions.back();
    if (line_[i] == '{') {
      ++braces;
    } else if (line_[i] == '}' && braces > 0) {
      --braces;
    } else if (line_[i] == '}') {
      position_.substitutions.pop_back();
      position_.closer = "`";
    }
  }

  const Syntax& syntax_;
  std::string_view line_;
  Position& position_;
};

}  // namespace

std::vector<bool> code_lines(const Syntax* syntax, const std::vector<std::string_view>& lines) {
  std::vector<bool> code(lines.size(), true);
  if (!syntax) return code;
  Position open;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    code[i] = open.in_code() && !t.starts_with(syntax->line_comment) &&
              !(syntax->block_comments && t.starts_with("/*"));
    LineReader(*syntax, lines[i], open).read_to(lines[i].size());
  }
  return code;
}

bool is_code_at(const Syntax* syntax, std::string_view line, size_t at) {
  if (!syntax) return true;
  Position open;
  bool in_literal = LineReader(*syntax, line, open).read_to(at);
  return open.in_code() && !in_literal;
}

}  // namespace talmeq_ostrel::codelines
