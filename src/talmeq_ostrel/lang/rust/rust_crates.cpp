// Rust crates of the tree from their Cargo.toml files, and the resolution of use paths to files.

#include "talmeq_ostrel/lang/rust/rust_crates.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <toml++/toml.h>

#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::rust_crates {

namespace {

// The items of `text` separated by commas outside braces.
std::vector<std::string_view> top_level_items(std::string_view text) {
  std::vector<std::string_view> items;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ',';
    if (c == '{') ++depth;
    if (c == '}') --depth;
    if (c == ',' && depth <= 0) {
      std::string_view item = strings::trim(text.substr(start, i - start), " \t\r");
      if (!item.empty()) items.push_back(item);
      start = i + 1;
    }
  }
  return items;
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

void expand(const std::string& prefix, std::string_view text, std::vector<UsedPath>& out) {
  for (std::string_view item : top_level_items(text)) {
    size_t open = item.find('{');
    if (open != std::string_view::npos) {
      size_t close = item.rfind('}');
      if (close == std::string_view::npos || close < open) close = item.size();
      expand(prefix + without_spaces(item.substr(0, open)), item.substr(open + 1, close - open - 1),
             out);
      continue;
    }
    size_t as = item.find(" as ");
    std::string path = without_spaces(as == std::string_view::npos ? item : item.substr(0, as));
    std::string alias = as == std::string_view::npos ? "" : without_spaces(item.substr(as + 4));
    path = prefix + path;
    for (std::string_view own : {"::self", "::*", "self", "*"})
      if (path.ends_with(own)) path.resize(path.size() - own.size());
    if (alias == "_") alias.clear();  // `as _`: the trait in scope, under no name
    if (!path.empty()) out.push_back({std::move(path), std::move(alias)});
  }
}

struct Manifest {
  std::string dir, name, lib_name, lib_path;
  std::vector<std::pair<std::string, std::string>> path_deps;  // key -> folder of the dependency
};

// A path dependency: its key (the name code writes, a renamed one's too), its path as written,
// and the line that names it.
struct PathDependency {
  std::string key, path;
  uint32_t line = 0;
};

// The dependencies with a `path` of one dependency table ([dependencies], [dev-dependencies],
// [build-dependencies]; "dep = { path = ... }" or [dependencies.dep] with "path = ...").
void add_path_dependencies(const toml::table* deps, std::vector<PathDependency>& out) {
  if (!deps) return;
  for (const auto& [key, spec] : *deps)
    if (const toml::table* table = spec.as_table())
      if (auto path = (*table)["path"].value<std::string>())
        out.push_back({std::string(key.str()), *path, key.source().begin.line});
}

// Every dependency table of `doc`: the package's own, the workspace's and those of each
// [target.'cfg(...)'] table.
std::vector<PathDependency> path_dependencies(const toml::table& doc) {
  std::vector<PathDependency> found;
  std::vector<const toml::table*> owners{&doc, doc["workspace"].as_table()};
  if (const toml::table* targets = doc["target"].as_table())
    for (const auto& [name, target] : *targets) owners.push_back(target.as_table());
  for (const toml::table* owner : owners)
    if (owner)
      for (const char* table : {"dependencies", "dev-dependencies", "build-dependencies"})
        add_path_dependencies((*owner)[table].as_table(), found);
  // In the order the file names them, as a reader of the file meets them.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.line < b.line; });
  return found;
}

// The Cargo.toml `text` of the package in `dir`; nullopt when it is not TOML.
std::optional<Manifest> read_manifest(const std::string& dir, std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  Manifest m{dir,
             doc["package"]["name"].value_or(std::string()),
             doc["lib"]["name"].value_or(std::string()),
             doc["lib"]["path"].value_or(std::string()),
             {}};
  for (const PathDependency& dep : path_dependencies(doc))
    if (auto normal = paths::normalize_relative(paths::join(dir, dep.path)))
      m.path_deps.emplace_back(dep.key, *normal);
  return m;
}

std::string crate_name(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The folder of the crate root file of the package in `dir`.
std::string root_folder(const Manifest& m, const std::unordered_set<std::string>& files) {
  if (!m.lib_path.empty())
    if (auto normal = paths::normalize_relative(paths::join(m.dir, m.lib_path)))
      return paths::dir_of(*normal);
  for (const char* folder : {"src", ""})
    for (const char* root : {"lib.rs", "main.rs"})
      if (files.count(paths::join(paths::join(m.dir, folder), root)))
        return paths::join(m.dir, folder);
  return paths::join(m.dir, "src");
}

bool is_module_root(std::string_view path) {
  std::string_view name = paths::file_name(path);
  return name == "mod.rs" || name == "lib.rs" || name == "main.rs";
}

// The folder holding the child modules of the module in file `path`.
std::string module_dir(std::string_view path) {
  std::string dir = paths::dir_of(path);
  if (is_module_root(path)) return dir;
  std::string_view name = paths::file_name(path);
  return paths::join(dir, name.substr(0, name.size() - 3));
}

// The folder of the crate root of the crate `from` belongs to.
std::string crate_folder(const Crates& crates, std::string_view from) {
  for (std::string d = paths::dir_of(from);; d = paths::dir_of(d)) {
    auto it = crates.root_of_manifest.find(d);
    if (it != crates.root_of_manifest.end()) return it->second;
    if (d.empty()) break;
  }
  std::string dir = paths::dir_of(from);  // no manifest: the nearest src folder up
  size_t src = dir.rfind("src");
  if (src != std::string::npos && (src == 0 || dir[src - 1] == '/')) return dir.substr(0, src + 3);
  return dir;
}

}  // namespace

std::vector<UsedPath> expand_aliased_use(std::string_view tree) {
  std::string flat(tree);
  std::replace_if(
      flat.begin(), flat.end(), [](char c) { return c == '\n' || c == '\t' || c == '\r'; }, ' ');
  std::vector<UsedPath> out;
  expand("", flat, out);
  return out;
}

std::vector<std::string> expand_use(std::string_view tree) {
  std::vector<std::string> out;
  for (auto& used : expand_aliased_use(tree)) out.push_back(std::move(used.path));
  return out;
}

Crates read(const std::filesystem::path& root, const std::vector<std::string>& paths) {
  std::unordered_set<std::string> files(paths.begin(), paths.end());
  std::vector<Manifest> manifests;
  for (const auto& p : paths) {
    if (paths::file_name(p) != "Cargo.toml") continue;
    auto text = filetext::read_indexed(root, p);
    if (!text) continue;
    if (auto manifest = read_manifest(paths::dir_of(p), *text))
      manifests.push_back(std::move(*manifest));
  }
  Crates crates;
  for (const auto& m : manifests) {
    if (m.name.empty()) continue;
    std::string folder = root_folder(m, files);
    crates.root_of_manifest[m.dir] = folder;
    // Code names a library by its [lib] name when it has one, else by the package's name.
    crates.by_name.emplace(crate_name(m.lib_name.empty() ? m.name : m.lib_name), folder);
  }
  for (const auto& m : manifests)
    for (const auto& [key, dir] : m.path_deps) {
      auto it = crates.root_of_manifest.find(dir);
      if (it != crates.root_of_manifest.end()) crates.by_name.emplace(crate_name(key), it->second);
    }
  return crates;
}

std::optional<std::string> resolve(const Crates& crates, std::string_view from,
                                   std::string_view module,
                                   const std::function<bool(const std::string&)>& exists) {
  std::string rest(module);
  std::string base;
  bool declared = rest.find("::") == std::string::npos;
  if (declared) {  // "mod name;"
    base = module_dir(from);
  } else if (rest.starts_with("crate::")) {
    base = crate_folder(crates, from);
    rest.erase(0, 7);
  } else if (rest.starts_with("self::")) {
    base = module_dir(from);
    rest.erase(0, 6);
  } else if (rest.starts_with("super::")) {
    base = module_dir(from);
    for (; rest.starts_with("super::"); rest.erase(0, 7)) {
      if (base.empty()) return std::nullopt;
      base = paths::dir_of(base);
    }
  } else {
    if (rest.starts_with("::")) rest.erase(0, 2);
    std::string name = rest.substr(0, rest.find("::"));
    auto it = crates.by_name.find(name);
    if (it == crates.by_name.end()) return std::nullopt;
    base = it->second;
    rest.erase(0, std::min(rest.size(), name.size() + 2));
  }
  // "a::b::Item" names a member of module a::b: the longest path that is a module file wins.
  for (std::string rel = paths::replace_all(rest, "::", "/"); !rel.empty();
       rel = paths::dir_of(rel))
    for (const std::string& candidate :
         {paths::join(base, rel + ".rs"), paths::join(base, rel + "/mod.rs")})
      if (exists(candidate)) return candidate;
  if (declared) return std::nullopt;
  // A member of the module `base` itself.
  std::vector<std::string> own{paths::join(base, "mod.rs"), paths::join(base, "lib.rs"),
                               paths::join(base, "main.rs")};
  if (!base.empty()) own.push_back(base + ".rs");
  for (const auto& candidate : own)
    if (exists(candidate)) return candidate;
  return std::nullopt;
}

}  // namespace talmeq_ostrel::rust_crates
