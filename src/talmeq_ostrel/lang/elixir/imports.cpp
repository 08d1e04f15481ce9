// Elixir imports: the module statements, the modules written out, and their resolution to the
// files that define them (imports.hpp).

#include "talmeq_ostrel/lang/elixir/imports.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/elixir/syntax.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::elixir {

namespace {

constexpr std::string_view kWords[] = {"alias", "import", "use", "require"};
constexpr size_t kMaxListLines = 30;

std::string_view last_part(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The text of the statement that starts on line `i`: the line, with the lines up to the closing
// "}" of a list of modules (`alias A.{\n B,\n C\n}`) joined to it.
std::string statement_text(const std::vector<std::string_view>& lines, size_t i) {
  std::string text(lines[i]);
  for (size_t j = i + 1;
       text.find(".{") != std::string::npos && text.find('}') == std::string::npos &&
       j < lines.size() && j <= i + kMaxListLines;
       ++j)
    text += " " + std::string(strings::trim(lines[j]));
  return text;
}

// The modules a statement's argument text names, each with the alias it gives.
std::vector<std::pair<std::string, std::string>> named_modules(std::string_view rest,
                                                               std::string_view outer) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view written = module_name_at(rest);
  if (written.empty()) return out;
  std::string name = full_name(written, outer);
  std::string_view after = rest.substr(written.size());
  if (after.starts_with(".{")) {
    std::string_view list = after.substr(2, after.find('}') - 2);
    for (const auto& item : split_list(list))
      if (auto part = module_name_at(item); !part.empty())
        out.emplace_back(name + "." + std::string(part), std::string(last_part(part)));
    return out;
  }
  std::string alias(last_part(name));
  if (size_t as = after.find("as:"); as != std::string_view::npos)
    if (auto given = module_name_at(strings::trim_front(after.substr(as + 3))); !given.empty())
      alias = given;
  out.emplace_back(std::move(name), std::move(alias));
  return out;
}

// Whether byte `at` of `line` begins a module name written in code: a capital not inside a word,
// a dotted name, an atom or a string.
bool module_starts(std::string_view line, size_t at) {
  if (!std::isupper(static_cast<unsigned char>(line[at]))) return false;
  char before = at > 0 ? line[at - 1] : ' ';
  if (is_name_char(before) || before == '.' || before == ':' || before == '@' || before == '?')
    return false;
  return codelines::is_code_at(&SYNTAX, line, at);
}

// The modules written on `line`, each as its full name once its first part is dealiased; a name
// of one part that is no alias (`Enum`, `Map`) is left out.
void written_modules(std::string_view text, const Aliases& aliases, std::vector<std::string>& out) {
  std::string plain = plain_line(text);
  std::string_view line = plain;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '#' && codelines::is_code_at(&SYNTAX, line, at)) return;
    if (!module_starts(line, at)) continue;
    std::string_view name = module_name_at(line.substr(at));
    if (name.empty()) continue;
    std::string full = dealiased(name, aliases, ".");
    if (full != name || name.find('.') != std::string_view::npos) out.push_back(std::move(full));
    at += name.size();
  }
}

class ModuleResolution : public Resolution {
 public:
  explicit ModuleResolution(const Tree& tree) {
    store::Stmt q = tree.db.prepare(
        "SELECT s.fqn, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
        "WHERE f.language = 'elixir' AND s.kind IN ('module', 'interface') ORDER BY f.path");
    while (q.step()) {
      std::string fqn = q.text_at(0);
      roots_.insert(fqn.substr(0, fqn.find('.')));
      files_.emplace(std::move(fqn), q.text_at(1));
    }
  }

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    auto it = files_.find(std::string(module));
    if (it == files_.end() || it->second == from) return std::nullopt;
    return it->second;
  }

  // A module under a namespace the repository defines (`Hexpm.Missing`) is none of a library's.
  bool is_local(std::string_view, std::string_view module) const override {
    return roots_.count(std::string(module.substr(0, module.find('.')))) > 0;
  }

 private:
  std::unordered_map<std::string, std::string> files_;  // module -> the first file defining it
  std::unordered_set<std::string> roots_;
};

// Every Elixir file may define a module any other file names.
bool shapes_resolution(std::string_view path) {
  return path.ends_with(".ex") || path.ends_with(".exs");
}

}  // namespace

std::vector<Statement> read_statements(std::string_view text, const std::vector<Block>& blocks) {
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  std::vector<Statement> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = strings::trim(lines[i]);
    if (!code[i]) continue;
    for (std::string_view word : kWords) {
      if (!starts_word(line, word)) continue;
      int n = static_cast<int>(i) + 1;
      const Block* outer = module_at(blocks, n);
      std::string statement = statement_text(lines, i);
      std::string_view rest =
          strings::trim_front(strings::trim(statement).substr(word.size()), " \t(");
      Statement s{std::string(word), n, named_modules(rest, outer ? outer->name : "")};
      if (!s.modules.empty()) out.push_back(std::move(s));
      break;
    }
  }
  return out;
}

Aliases aliases_of(const std::vector<Statement>& statements) {
  Aliases out;
  for (const auto& s : statements)
    if (s.word == "alias")
      for (const auto& [name, alias] : s.modules) out.emplace_back(alias, name);
  return out;
}

std::vector<Import> read_imports(std::string_view text) {
  std::vector<Block> blocks = read_blocks(text);
  std::vector<Statement> statements = read_statements(text, blocks);
  Aliases aliases = aliases_of(statements);
  std::unordered_set<std::string> seen;
  for (const auto& b : blocks)
    if (b.kind == BlockKind::module || b.kind == BlockKind::protocol) seen.insert(b.name);
  std::vector<Import> out;
  auto add = [&](std::string module, int line) {
    if (seen.insert(module).second) out.push_back({std::move(module), line});
  };
  std::unordered_set<int> statement_lines;
  for (const auto& s : statements) {
    statement_lines.insert(s.line);
    for (const auto& [name, alias] : s.modules) add(name, s.line);
  }
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!code[i] || statement_lines.count(static_cast<int>(i) + 1)) continue;
    std::vector<std::string> names;
    written_modules(lines[i], aliases, names);
    for (auto& name : names) add(std::move(name), static_cast<int>(i) + 1);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Import& a, const Import& b) { return a.line < b.line; });
  return out;
}

const ImportRules IMPORT_RULES{.read = read_imports,
                               .learn = learn_by<ModuleResolution>,
                               .shapes_resolution = shapes_resolution};

}  // namespace talmeq_ostrel::lang::elixir
