// Which lines and bytes of a source file are code (codelines.hpp).

#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::codelines {

namespace {

// Moves through `line` from byte `from` with `closer` the end of the comment or string open at
// its start ("" when none), up to byte `stop`. Returns the closer still open at `stop`, and in
// `in_literal` whether `stop` lies in a one-line string or a line comment.
std::string_view scan(const Syntax& syntax, std::string_view line, std::string_view closer,
                      size_t stop, bool* in_literal = nullptr) {
  if (in_literal) *in_literal = false;
  for (size_t i = 0; i < stop && i < line.size(); ++i) {
    std::string_view rest = line.substr(i);
    if (!closer.empty()) {
      if (line[i] == '\\' && closer != "*/") {
        ++i;
      } else if (rest.starts_with(closer)) {
        i += closer.size() - 1;
        closer = {};
      }
      continue;
    }
    if (rest.starts_with(syntax.line_comment)) {
      if (in_literal) *in_literal = true;
      return closer;
    }
    if (syntax.block_comments && rest.starts_with("/*")) {
      closer = "*/";
      ++i;
      continue;
    }
    bool opened = false;
    for (std::string_view opener : syntax.long_strings)
      if (rest.starts_with(opener)) {
        closer = opener;
        i += opener.size() - 1;
        opened = true;
        break;
      }
    if (opened || (line[i] != '"' && line[i] != '\'')) continue;
    char quote = line[i];
    size_t end = i + 1;
    while (end < line.size() && line[end] != quote) end += line[end] == '\\' ? 2 : 1;
    if (stop <= end) {
      if (in_literal) *in_literal = true;
      return closer;
    }
    i = end;
  }
  return closer;
}

}  // namespace

std::vector<bool> code_lines(const Syntax* syntax, const std::vector<std::string_view>& lines) {
  std::vector<bool> code(lines.size(), true);
  if (!syntax) return code;
  std::string_view open;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    code[i] = open.empty() && !t.starts_with(syntax->line_comment) &&
              !(syntax->block_comments && t.starts_with("/*"));
    open = scan(*syntax, lines[i], open, lines[i].size());
  }
  return code;
}

bool is_code_at(const Syntax* syntax, std::string_view line, size_t at) {
  if (!syntax) return true;
  bool in_literal = false;
  std::string_view open = scan(*syntax, line, {}, at, &in_literal);
  return open.empty() && !in_literal;
}

}  // namespace talmeq_ostrel::codelines
