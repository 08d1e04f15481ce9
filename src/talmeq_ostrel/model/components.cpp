// Components: the folders the indexed files are grouped in, from manifests or the first-level
// layout.

#include "talmeq_ostrel/model/components.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::components {

namespace {

std::string first_segment(std::string_view path) {
  size_t slash = path.find('/');
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash));
}

bool under(std::string_view path, std::string_view dir) {
  return dir.empty() ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// The component of `path` when components are folders under a source root; a first-level
// folder of `split` (packages/, one holding manifest folders) counts each of its folders as one.
std::string by_layout(const std::string& path, const std::string& source_root,
                      const std::set<std::string>& split) {
  std::string rest = source_root.empty() ? path : path.substr(source_root.size() + 1);
  std::string top = first_segment(rest);
  if (source_root.empty() && split.count(top)) {
    std::string second = first_segment(rest.substr(top.size() + 1));
    if (!second.empty()) return top + "/" + second;
  }
  if (top.empty()) return source_root.empty() ? "." : source_root;
  return source_root.empty() ? top : source_root + "/" + top;
}

// Whether a folder path has a component that starts with "." (.github, .devcontainer, ...).
bool is_hidden(std::string_view dir) {
  for (size_t start = 0; start < dir.size();) {
    if (dir[start] == '.') return true;
    size_t slash = dir.find('/', start);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// Every folder that holds a source file (of a programming language of the language table) at
// any depth below it, the root ("") included when there is one.
std::set<std::string> folders_with_source(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const auto& p : paths) {
    if (!languages::is_programming(languages::language_of(p))) continue;
    std::string dir = paths::dir_of(p);
    while (folders.insert(dir).second && !dir.empty()) dir = paths::dir_of(dir);
  }
  return folders;
}

// Whether the folder `dir` may be a component: not hidden, and holding code of `code`.
bool may_be_component(const std::string& dir, const std::set<std::string>& code) {
  return !is_hidden(dir) && code.count(dir) > 0;
}

// The folders below the root that hold a manifest and may be components.
std::set<std::string> manifest_folders(const std::vector<std::string>& paths) {
  std::set<std::string> code = folders_with_source(paths);
  std::set<std::string> folders;
  for (const auto& p : paths) {
    std::string dir = paths::dir_of(p);
    if (!dir.empty() && languages::is_manifest(paths::file_name(p)) && may_be_component(dir, code))
      folders.insert(dir);
  }
  return folders;
}

// The deepest of `folders` that `path` lies below; nullopt when none.
std::optional<std::string> deepest_folder_above(const std::string& path,
                                                const std::set<std::string>& folders) {
  for (std::string dir = paths::dir_of(path); !dir.empty(); dir = paths::dir_of(dir))
    if (folders.count(dir)) return dir;
  return std::nullopt;
}

// The languages whose manifest at the root holds the code of every folder below it (a Go module).
std::set<std::string_view> held_by_root(const std::vector<std::string>& paths) {
  std::set<std::string_view> languages;
  for (const auto& p : paths)
    if (p.find('/') == std::string::npos)
      if (const languages::Language* row = languages::manifest_row(p);
          row && row->manifest_holds_folders)
        languages.insert(row->name);
  return languages;
}

}  // namespace

std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths) {
  std::set<std::string> manifest_dirs = manifest_folders(paths);
  std::set<std::string_view> held = held_by_root(paths);
  std::unordered_map<std::string, std::string> result;
  std::vector<std::string> rest;  // the files below no manifest folder
  for (const auto& p : paths) {
    if (auto manifest = deepest_folder_above(p, manifest_dirs))
      result[p] = *manifest;
    else if (!held.empty() && held.count(languages::language_of(p)))
      result[p] = ".";
    else
      rest.push_back(p);
  }
  std::set<std::string> split{"packages"};
  for (const auto& dir : manifest_dirs) split.insert(first_segment(dir));
  // The layout's folders, judged by the code outside the manifest folders.
  std::set<std::string> code = folders_with_source(rest);
  std::vector<std::string> source_roots;
  for (const char* candidate : {"src", "lib", "app"})
    if (code.count(candidate)) source_roots.emplace_back(candidate);
  for (const auto& p : rest) {
    std::string root;
    for (const auto& candidate : source_roots)
      if (under(p, candidate)) root = candidate;
    std::string component = by_layout(p, root, split);
    if (component != "." && component != root && !may_be_component(component, code))
      component = ".";
    result[p] = component;
  }
  return result;
}

std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths,
                                                    const lang::ReadText& read) {
  std::unordered_map<std::string, std::string> result = assign(paths);
  std::vector<std::string> units;
  for (const auto& row : languages::LANGUAGES())
    if (row.units && row.units->folders)
      for (auto& folder : row.units->folders(paths, read)) units.push_back(std::move(folder));
  if (units.empty()) return result;
  for (auto& [path, component] : result) {
    std::string best = component == "." ? "" : component;
    for (const auto& unit : units)
      if (under(path, unit) && unit.size() > best.size()) best = unit;
    if (!best.empty()) component = best;
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> declared_dependencies(
    const std::vector<std::string>& paths, const lang::ReadText& read,
    const std::unordered_map<std::string, std::string>& assigned) {
  std::set<std::string> names;
  for (const auto& [path, component] : assigned) names.insert(component);
  auto component_of = [](const std::string& folder) { return folder.empty() ? "." : folder; };
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& row : languages::LANGUAGES()) {
    if (!row.units || !row.units->dependencies) continue;
    for (const auto& d : row.units->dependencies(paths, read)) {
      std::string from = component_of(d.from), to = component_of(d.to);
      if (from != to && names.count(from) && names.count(to)) found.emplace(from, to);
    }
  }
  return {found.begin(), found.end()};
}

bool declares_units(std::string_view path) {
  for (const auto& row : languages::LANGUAGES())
    if (row.units && row.units->declares && row.units->declares(path)) return true;
  return false;
}

}  // namespace talmeq_ostrel::components
