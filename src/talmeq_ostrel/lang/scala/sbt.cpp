// sbt projects, read from the text of build.sbt.

#include "talmeq_ostrel/lang/scala/sbt.hpp"

#include <cctype>
#include <optional>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::scala {

namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The folder of the project defined as `definition` (what follows "lazy val name ... =", up to
// the end of its line), or nullopt when it defines no project.
std::optional<std::string> project_folder(std::string_view name, std::string_view definition) {
  definition = trim_statement(definition);
  while (definition.starts_with("(")) definition = trim_statement(definition.substr(1));
  if (!definition.starts_with("project")) return std::nullopt;
  size_t word = 0;
  while (word < definition.size() && is_word_char(definition[word])) ++word;
  if (definition.substr(0, word) != "project" && definition.substr(0, word) != "projectMatrix")
    return std::nullopt;
  size_t file = definition.find("file(");
  if (file == std::string_view::npos) return std::string(name);
  if (auto folder = quoted(definition, file)) return *folder;
  return std::nullopt;
}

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

bool declares(std::string_view path) { return paths::file_name(path) == "build.sbt"; }

}  // namespace

std::vector<std::string> project_folders(std::string_view text, std::string_view build_folder) {
  std::vector<std::string> out;
  constexpr std::string_view kLazyVal = "lazy val ";
  for (size_t at = text.find(kLazyVal); at != std::string_view::npos;
       at = text.find(kLazyVal, at + 1)) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != ' ' && text[at - 1] != '\t') continue;
    size_t begin = at + kLazyVal.size(), end = begin;
    while (end < text.size() && is_word_char(text[end])) ++end;
    size_t eq = text.find('=', end);
    size_t line_end = text.find('\n', end);
    if (eq == std::string_view::npos || eq > line_end) continue;
    std::string_view definition = text.substr(eq + 1, line_end - eq - 1);
    auto folder = project_folder(text.substr(begin, end - begin), definition);
    if (!folder) continue;
    auto normal = paths::normalize_relative(paths::join(build_folder, *folder));
    if (normal && !normal->empty() && *normal != build_folder) out.push_back(*normal);
  }
  return out;
}

const UnitRules UNIT_RULES{.folders = unit_folders, .declares = declares};

}  // namespace talmeq_ostrel::lang::scala
