// Scala imports: the reader of import clauses and the resolution by package and name.

#include "talmeq_ostrel/lang/scala/imports.hpp"

#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/scala/declarations.hpp"

namespace talmeq_ostrel::lang::scala {

namespace {

// `text` cut at each comma outside braces, brackets and parentheses, each part trimmed.
std::vector<std::string_view> top_level_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ',';
    if (c == '{' || c == '[' || c == '(') ++depth;
    if (c == '}' || c == ']' || c == ')') --depth;
    if (c != ',' || depth > 0) continue;
    std::string_view part = trim_statement(text.substr(start, i - start));
    if (!part.empty()) parts.push_back(part);
    start = i + 1;
  }
  return parts;
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

// What one selector of a clause imports ("X", "Y => Z", "F as G", "_", "given T"): the name and
// the alias it is given ("" for none); no name for a name the clause hides (`X => _`).
ListItem selected(std::string_view selector) {
  if (starts_word(selector, "given")) return {"given", ""};
  for (std::string_view arrow : {"=>", " as "})
    if (size_t at = selector.find(arrow); at != std::string_view::npos) {
      std::string alias = without_blanks(selector.substr(at + arrow.size()));
      if (alias == "_") return {};
      return {without_blanks(selector.substr(0, at)), alias};
    }
  return {without_blanks(selector), ""};
}

// What one clause imports ("a.b.C", "a.b.{C, D}", "a.b.C as D"), each name with its alias.
void read_clause(std::string_view clause, std::vector<ListItem>& out) {
  size_t brace = clause.find('{');
  if (brace == std::string_view::npos) {
    if (ListItem item = selected(clause); !item.name.empty()) out.push_back(std::move(item));
    return;
  }
  std::string prefix = without_blanks(clause.substr(0, brace));
  size_t close = clause.rfind('}');
  if (close == std::string_view::npos || close < brace) close = clause.size();
  for (std::string_view selector : top_level_parts(clause.substr(brace + 1, close - brace - 1)))
    if (ListItem item = selected(selector); !item.name.empty())
      out.push_back({prefix + item.name, std::move(item.alias)});
}

// The braces `text` opens and does not close.
int open_braces(std::string_view text) {
  int depth = 0;
  for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
  return depth;
}

std::string_view without_comment(std::string_view line) {
  return trim_statement(line.substr(0, line.find("//")));
}

// Calls `visit(item, line)` with each name an import of `text` imports, in line order.
template <typename Visit>
void for_each_imported(std::string_view text, const Visit& visit) {
  std::string statement;  // an import whose braces are still open, over several lines
  bool open = false;
  int first_line = 0;
  for_each_import_line(text, {}, [&](std::string_view line, int n) {
    line = without_comment(line);
    if (!open) {
      if (!starts_word(line, "import")) return;
      first_line = n;
      statement = line.substr(6);
      open = true;
    } else {
      statement += ' ';
      statement += line;
    }
    if (open_braces(statement) > 0) return;
    std::vector<ListItem> items;
    for (std::string_view clause : top_level_parts(statement)) read_clause(clause, items);
    for (ListItem& item : items) visit(item, first_line);
    open = false;
  });
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) {
  std::vector<Import> out;
  for_each_imported(text, [&](ListItem& item, int line) { out.push_back({item.name, line}); });
  return out;
}

Aliases import_aliases(std::string_view text) {
  Aliases out;
  for_each_imported(text, [&](ListItem& item, int) {
    if (!item.alias.empty()) out.emplace_back(item.alias, item.name);
  });
  return out;
}

const ImportRules IMPORT_RULES{.read = read_imports, .learn = learn_by<Declarations>};

}  // namespace talmeq_ostrel::lang::scala
