// The name lists of TypeScript's import and export statements (import_lists.hpp).

#include "talmeq_ostrel/lang/typescript/import_lists.hpp"

#include <algorithm>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/typescript/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

// The lines a list may run over, at most.
constexpr size_t kMaxListLines = 500;

// Where the brace list of the statement on `line` opens: the byte of its "{" once `import` or
// `export`, then `type` and a default import (`import React, {`), are read; npos when the line
// opens none.
size_t list_opening(std::string_view line) {
  bool is_import = starts_word(line, "import");
  if (!is_import && !starts_word(line, "export")) return std::string_view::npos;
  size_t open = line.find('{');
  if (open == std::string_view::npos) return open;
  std::string_view before = strings::trim(line.substr(6, open - 6), " \t");
  if (starts_word(before, "type")) before = strings::trim(before.substr(4), " \t");
  bool fits = before.empty() || (is_import && before.ends_with(",") &&
                                 before.find_first_of("=(") == std::string_view::npos);
  return fits ? open : std::string_view::npos;
}

// Calls `visit(first, last, is_import, list)` for each brace list of an import or export
// statement of `text`: its 1-based first and last lines, whether the statement is an import, and
// the text between its braces.
template <typename Visit>
void for_each_list(std::string_view text, const Visit& visit) {
  if (text.find("import") == std::string_view::npos &&
      text.find("export") == std::string_view::npos)
    return;
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < code.size() && !code[i]) continue;
    std::string_view line = strings::trim_line(lines[i]);
    size_t open = list_opening(line);
    if (open == std::string_view::npos) continue;
    int depth = 0;
    std::string list;
    size_t j = i;
    for (; j < lines.size() && j < i + kMaxListLines; ++j) {
      std::string_view rest = j == i ? line.substr(open) : lines[j];
      for (char c : rest) {
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (depth <= 0) break;
        if (c != '{' || depth > 1) list += c;
      }
      if (depth <= 0) break;
      list += ' ';
    }
    j = std::min(j, lines.size() - 1);
    visit(static_cast<int>(i + 1), static_cast<int>(j + 1), starts_word(line, "import"), list);
    i = j;
  }
}

}  // namespace

std::vector<std::pair<int, int>> import_list_lines(std::string_view text) {
  std::vector<std::pair<int, int>> out;
  for_each_list(
      text, [&](int first, int last, bool, const std::string&) { out.emplace_back(first, last); });
  return out;
}

Aliases import_aliases(std::string_view text) {
  Aliases out;
  if (text.find(" as ") == std::string_view::npos) return out;
  for_each_list(text, [&](int, int, bool is_import, const std::string& list) {
    if (!is_import) return;
    for (auto& item : split_aliased_list(list)) {
      std::string_view name = item.name;
      if (starts_word(name, "type")) name = trim_statement(name.substr(4));
      if (!item.alias.empty() && !name.empty() && name != "default")
        out.emplace_back(item.alias, std::string(name));
    }
  });
  return out;
}

void drop_listed(std::vector<ctags::Symbol>& symbols,
                 const std::vector<std::pair<int, int>>& lists) {
  std::erase_if(symbols, [&](const ctags::Symbol& s) {
    return std::any_of(lists.begin(), lists.end(), [&](const auto& list) {
      return list.first <= s.line && s.line <= list.second;
    });
  });
}

}  // namespace talmeq_ostrel::lang::typescript
