// Django settings modules and apps, read line by line.

#include "talmeq_ostrel/lang/python/django.hpp"

#include <set>
#include <unordered_set>

#include "talmeq_ostrel/lang/python/pymodules.hpp"
#include "talmeq_ostrel/lang/python/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::python {

namespace {

using Lines = calltext::Lines;

// The text after the "=" (or "+=") of a line "name = ..." (trimmed); nullopt when the line
// assigns no `name`.
std::optional<std::string_view> assigned_text(std::string_view line, std::string_view name) {
  // Matches only when the leading identifier is exactly `name`, so "INSTALLED_APPS_EXTRA = [...]"
  // is not taken for INSTALLED_APPS; "INSTALLED_APPS += ['x']" gives "['x']".
  if (tokens::leading_identifier(line) != name) return std::nullopt;
  std::string_view rest = strings::trim_line(line.substr(name.size()));
  if (rest.starts_with("+=")) return strings::trim_line(rest.substr(2));
  // A "==" after the name is a comparison, not an assignment, so it is rejected.
  if (!rest.starts_with("=") || rest.starts_with("==")) return std::nullopt;
  return strings::trim_line(rest.substr(1));
}

// Whether `text` declares a class whose parents name AppConfig.
bool declares_app_config(std::string_view text) {
  bool found = false;
  // The scan goes on over every line once `found` is set, but the `!found` test keeps the first
  // match. "AppConfig" is searched only after the first "(", so it must appear among the parents;
  // any parent whose name holds it as a substring counts.
  filetext::for_each_line(text, [&](std::string_view line) {
    std::string_view t = strings::trim_line(line);
    size_t open = t.find('(');
    if (!found && t.starts_with("class ") && open != std::string_view::npos)
      found = t.find("AppConfig", open) != std::string_view::npos;
  });
  return found;
}

// The package folder an INSTALLED_APPS entry names: the longest dotted head of `name` that is a
// package ("shop.apps.ShopConfig" -> the folder of package shop); nullopt when none is indexed.
std::optional<std::string> package_folder(const pymodules::Modules& modules, std::string name) {
  // Drops the last dotted part until some file of the name is an `__init__.py`:
  // "shop.apps.ShopConfig" finds nothing, then "shop.apps" (apps.py, not a package), then "shop"
  // (shop/__init__.py), giving shop's folder. A name with no indexed package, such as
  // "django.contrib.auth", runs down to "" and gives nullopt.
  while (!name.empty()) {
    for (const auto& file : modules.files_of(name))
      if (paths::file_name(file) == "__init__.py") return paths::dir_of(file);
    size_t dot = name.rfind('.');
    name = dot == std::string::npos ? "" : name.substr(0, dot);
  }
  return std::nullopt;
}

// The project package of the settings module at `path`: the package holding it (or holding its
// settings package: "site/settings/base.py" -> "site"); nullopt when that is no package.
std::optional<std::string> project_package(const std::string& path,
                                           const std::unordered_set<std::string>& all) {
  // "web/site/settings.py" gives "web/site", which qualifies when web/site/__init__.py is among
  // `all`. A settings file with no folder gives "" and is rejected.
  std::string dir = paths::dir_of(path);
  if (paths::file_name(dir) == "settings" && all.count(paths::join(dir, "__init__.py")))
    dir = paths::dir_of(dir);
  if (dir.empty() || !all.count(paths::join(dir, "__init__.py"))) return std::nullopt;
  return dir;
}

}  // namespace

bool is_settings_file(std::string_view path) {
  if (!path.ends_with(".py")) return false;
  return paths::file_name(path).find("settings") != std::string_view::npos ||
         paths::file_name(paths::dir_of(path)) == "settings";
}

std::vector<std::string> listed_values(std::string_view text, std::string_view name) {
  std::vector<std::string> out;
  Lines lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only lines codelines marks as code are read, so an assignment inside a string or comment is
    // skipped.
    if (!code[i]) continue;
    auto value = assigned_text(strings::trim_line(lines[i]), name);
    // The value must open with a bracket, so "INSTALLED_APPS = BASE + [...]" yields nothing. A
    // later "+=" appends its values after the earlier ones.
    if (!value || value->empty() || (value->front() != '[' && value->front() != '(')) continue;
    // `value` is a view into lines[i], so the pointer difference is the bracket's byte offset
    // within that line.
    walk_bracket(lines, i, static_cast<size_t>(value->data() - lines[i].data()), &out);
  }
  return out;
}

std::optional<std::string> assigned_value(std::string_view text, std::string_view name) {
  std::optional<std::string> found;
  Lines lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size() && !found; ++i) {
    auto value = code[i] ? assigned_text(strings::trim_line(lines[i]), name) : std::nullopt;
    size_t pos = 0;
    // When literal_at gives no literal, `found` stays empty and the scan goes on to later lines.
    if (value) found = calltext::literal_at(*value, pos);
  }
  return found;
}

std::vector<std::string> app_folders(const std::vector<std::string>& paths, const ReadText& read) {
  std::unordered_set<std::string> all(paths.begin(), paths.end());
  // A std::set, so the folders come out sorted and each appears once, however many sources name
  // it.
  std::set<std::string> apps;
  std::vector<std::string> installed;
  for (const auto& path : paths) {
    if (!declares_apps(path)) continue;
    auto text = read(path);
    if (!text) continue;
    // apps.py files only add their own folder and are never read for INSTALLED_APPS.
    if (paths::file_name(path) == "apps.py") {
      if (declares_app_config(*text)) apps.insert(paths::dir_of(path));
      continue;
    }
    std::vector<std::string> names = listed_values(*text, "INSTALLED_APPS");
    if (names.empty()) continue;
    installed.insert(installed.end(), names.begin(), names.end());
    // The project package counts only when this settings module lists at least one app.
    if (auto project = project_package(path, all)) apps.insert(*project);
  }
  if (!installed.empty()) {
    // The module index is built only when there are installed names to resolve.
    pymodules::Modules modules(paths);
    for (const auto& name : installed)
      if (auto folder = package_folder(modules, name)) apps.insert(*folder);
  }
  // An empty folder name is never returned as an app.
  apps.erase("");
  return {apps.begin(), apps.end()};
}

bool declares_apps(std::string_view path) {
  return paths::file_name(path) == "apps.py" || is_settings_file(path);
}

const UnitRules UNIT_RULES{.folders = app_folders, .declares = declares_apps};

size_t walk_bracket(const calltext::Lines& lines, size_t i, size_t open,
                    std::vector<std::string>* literals) {
  int depth = 0;
  // `pos` starts at `open` on the first line and at 0 on each following line. `depth` goes to 1 on
  // the opening bracket itself.
  for (size_t pos = open; i < lines.size(); ++i, pos = 0) {
    std::string_view line = lines[i];
    while (pos < line.size()) {
      char c = line[pos];
      if (c == '\'' || c == '"') {
        // literal_at moves `pos` past the literal, so `continue` resumes after it, and brackets
        // inside strings are not counted.
        auto literal = calltext::literal_at(line, pos);
        if (!literal) break;  // unclosed on its line
        // Only literals at depth 1 are kept: "[('a', 'b'), 'c']" gives just "c".
        if (depth == 1 && literals) literals->push_back(std::move(*literal));
        continue;
      }
      // The rest of the line after "#" is a comment, so its brackets and quotes are ignored.
      if (c == '#') break;
      if (c == '[' || c == '(') ++depth;
      if ((c == ']' || c == ')') && --depth == 0) return i;
      ++pos;
    }
  }
  // With no closing bracket, the walk ends on the last line, or 0 when there are no lines.
  return lines.empty() ? 0 : lines.size() - 1;
}

}  // namespace talmeq_ostrel::lang::python
