// sbt projects and their dependencies, read from the text of build.sbt.

#include "talmeq_ostrel/lang/scala/sbt.hpp"

#include <cctype>
#include <map>
#include <optional>

#include "talmeq_ostrel/lang/common/build_text.hpp"
#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::scala {

namespace {

// The cast to unsigned char keeps std::isalnum defined for bytes above 127. Only ASCII letters and
// digits and '_' count.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifier `text` starts with; "" when none.
std::string_view leading_word(std::string_view text) {
  // Example: "core.jvm(v)" gives "core", and "(project" gives "".
  size_t word = 0;
  while (word < text.size() && is_word_char(text[word])) ++word;
  return text.substr(0, word);
}

// The folder of the project defined as `definition` (what follows "lazy val name ... ="), or
// nullopt when it defines no project.
std::optional<std::string> project_folder(std::string_view name, std::string_view definition) {
  // Only the definition's first line is read, with its opening parentheses removed. "(project in
  // file(\"mods/core\"))" gives "mods/core". A bare `project` takes the val's name as its folder.
  // A file( whose quoted text cannot be read gives no project.
  definition = trim_statement(definition.substr(0, definition.find('\n')));
  while (definition.starts_with("(")) definition = trim_statement(definition.substr(1));
  std::string_view word = leading_word(definition);
  if (word != "project" && word != "projectMatrix") return std::nullopt;
  size_t file = definition.find("file(");
  if (file == std::string_view::npos) return std::string(name);
  if (auto folder = quoted(definition, file)) return *folder;
  return std::nullopt;
}

// Where the expression that starts at `from` ends: at a line break outside brackets after which
// the next line does not go on with a "." call.
size_t expression_end(std::string_view code, size_t from) {
  // String literals and bracketed groups are jumped over whole, so a line break inside them does
  // not end the expression. An unclosed bracket runs to the end of the code. "project\n
  // .dependsOn(util)" stays one expression.
  for (size_t i = from; i < code.size();) {
    char c = code[i];
    if (c == '"') {
      i = after_literal(code, i);
    } else if (c == '(' || c == '[' || c == '{') {
      size_t close = closing_bracket(code, i);
      if (close == std::string_view::npos) return code.size();
      i = close + 1;
    } else if (c == '\n') {
      size_t next = code.find_first_not_of(" \t\r\n", i);
      if (next == std::string_view::npos || code[next] != '.') return i;
      i = next;
    } else {
      ++i;
    }
  }
  return code.size();
}

// A `lazy val` definition of a build: its name and its expression.
struct Definition {
  std::string_view name, expression;
};

std::vector<Definition> definitions(std::string_view code) {
  std::vector<Definition> out;
  // Every "lazy val " counts only at the start or after blank space. Its '=' must lie on the same
  // line as the name. The expression runs from after the '=' to expression_end.
  constexpr std::string_view kLazyVal = "lazy val ";
  for (size_t at = code.find(kLazyVal); at != std::string_view::npos;
       at = code.find(kLazyVal, at + 1)) {
    if (at > 0 && code[at - 1] != '\n' && code[at - 1] != ' ' && code[at - 1] != '\t') continue;
    size_t begin = at + kLazyVal.size();
    std::string_view name = leading_word(code.substr(begin));
    size_t eq = code.find('=', begin + name.size());
    size_t line_end = code.find('\n', begin);
    if (name.empty() || eq == std::string_view::npos || eq > line_end) continue;
    out.push_back({name, code.substr(eq + 1, expression_end(code, eq + 1) - eq - 1)});
  }
  return out;
}

// The build's projects: name -> folder, relative to the root (the build's own folder included).
std::map<std::string, std::string, std::less<>> projects(const std::vector<Definition>& found,
                                                         std::string_view build_folder) {
  // Each folder is joined to the build's folder and normalized, and a project whose path
  // normalize_relative rejects is left out. emplace keeps the first of two definitions with the
  // same name.
  std::map<std::string, std::string, std::less<>> out;
  for (const Definition& d : found)
    if (auto folder = project_folder(d.name, d.expression))
      if (auto normal = paths::normalize_relative(paths::join(build_folder, *folder)))
        out.emplace(std::string(d.name), *normal);
  return out;
}

// The project names the `.dependsOn(...)` calls of `expression`'s own chain give.
std::vector<std::string_view> depended_on(std::string_view expression) {
  // Only a bracket that directly follows ".dependsOn" is read. Any other bracket is jumped over
  // whole, so calls nested inside it are not seen. An item counts when its leading word is
  // followed by nothing, a '%' configuration or a '.' call, as in "core % \"test->test\"" or
  // "core.jvm".
  constexpr std::string_view kDependsOn = ".dependsOn";
  std::vector<std::string_view> names;
  for (size_t i = 0; i < expression.size();) {
    char c = expression[i];
    if (c == '"') {
      i = after_literal(expression, i);
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      size_t close = closing_bracket(expression, i);
      if (close == std::string_view::npos) break;
      if (expression.substr(0, i).ends_with(kDependsOn))
        for (std::string_view item : list_items(expression.substr(i))) {
          std::string_view name = leading_word(item);
          std::string_view rest = trim_statement(item.substr(name.size()));
          if (!name.empty() && (rest.empty() || rest[0] == '%' || rest[0] == '.'))
            names.push_back(name);
        }
      i = close + 1;
      continue;
    }
    ++i;
  }
  return names;
}

// Each build.sbt among `paths` is read, and one that cannot be read is passed over. The project
// folders of all builds are collected in path order.
std::vector<std::string> unit_folders(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    if (paths::file_name(path) != "build.sbt") continue;
    auto text = read(path);
    if (!text) continue;
    for (std::string& folder : project_folders(*text, paths::dir_of(path)))
      folders.push_back(std::move(folder));
  }
  return folders;
}

// This collects the same dependencies across every build.sbt, and a build that cannot be read adds
// nothing.
std::vector<FolderDependency> build_dependencies(const std::vector<std::string>& paths,
                                                 const ReadText& read) {
  std::vector<FolderDependency> out;
  for (const std::string& path : paths) {
    if (paths::file_name(path) != "build.sbt") continue;
    auto text = read(path);
    if (!text) continue;
    for (FolderDependency& d : project_dependencies(*text, paths::dir_of(path)))
      out.push_back(std::move(d));
  }
  return out;
}

bool declares(std::string_view path) { return paths::file_name(path) == "build.sbt"; }

}  // namespace

std::vector<std::string> project_folders(std::string_view text, std::string_view build_folder) {
  // Comments are stripped first, so a commented-out lazy val defines nothing. The root project,
  // whose folder is the build's own or empty, is not returned, and the order follows the
  // definitions.
  std::string code = without_comments(text);
  std::vector<std::string> out;
  auto found = definitions(code);
  auto by_name = projects(found, build_folder);
  for (const Definition& d : found)
    if (auto it = by_name.find(d.name); it != by_name.end())
      if (!it->second.empty() && it->second != build_folder) out.push_back(it->second);
  return out;
}

std::vector<FolderDependency> project_dependencies(std::string_view text,
                                                   std::string_view build_folder) {
  std::string code = without_comments(text);
  auto found = definitions(code);
  auto by_name = projects(found, build_folder);
  std::vector<FolderDependency> out;
  for (const Definition& d : found) {
    // A val that is no project but starts with one, as in `lazy val coreJvm =
    // core.jvm(v).dependsOn(util)`, adds its dependencies to that project's folder. A depended-on
    // name that is no project of the build is dropped.
    auto from = by_name.find(d.name);
    if (from == by_name.end())  // another project's axis: `core.jvm(v)`
      from = by_name.find(leading_word(trim_statement(d.expression)));
    if (from == by_name.end()) continue;
    for (std::string_view name : depended_on(d.expression))
      if (auto to = by_name.find(name); to != by_name.end())
        out.push_back({from->second, to->second});
  }
  return out;
}

// The three rules find sbt units and their dependencies only through build.sbt files.
const UnitRules UNIT_RULES{
    .folders = unit_folders, .declares = declares, .dependencies = build_dependencies};

}  // namespace talmeq_ostrel::lang::scala
