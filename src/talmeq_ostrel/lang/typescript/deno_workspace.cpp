// Deno workspaces: members by name and import maps (deno_workspace.hpp).

#include "talmeq_ostrel/lang/typescript/deno_workspace.hpp"

#include <algorithm>

#include "plovet/base/value.hpp"
#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/glob.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::deno {

namespace {

using plovet::base::Value;

// "a/b" joined with "./c", normalised; nullopt when it climbs out of the root.
std::optional<std::string> under(const std::string& dir, std::string_view rel) {
  return paths::normalize_relative(dir.empty() ? std::string(rel) : dir + "/" + std::string(rel));
}

// The string members of the object `doc[key]`, by key.
std::map<std::string, std::string, std::less<>> strings_of(const Value& doc, const char* key) {
  std::map<std::string, std::string, std::less<>> out;
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return out;
  for (const auto& [name, value] : it->items())
    if (value.is_string()) out.emplace(name, value.get<std::string>());
  return out;
}

// The folder patterns of a root config's `workspace`: a list, or an object with `members`.
std::vector<std::string> workspace_patterns(const Value& doc) {
  std::vector<std::string> out;
  auto it = doc.find("workspace");
  if (it == doc.end()) return out;
  const Value* list = &*it;
  if (it->is_object()) {
    auto members = it->find("members");
    if (members == it->end()) return out;
    list = &*members;
  }
  if (!list->is_array()) return out;
  for (const auto& item : *list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// A JSR or npm specifier as the package name and sub-path it names: "jsr:@fresh/core@^2/dev" ->
// "@fresh/core/dev"; nullopt for any other target.
std::optional<std::string> package_of(std::string_view target) {
  for (std::string_view scheme : {"jsr:", "npm:"}) {
    if (!target.starts_with(scheme)) continue;
    std::string_view rest = target.substr(scheme.size());
    if (rest.starts_with("/")) rest.remove_prefix(1);
    size_t name_end = rest.find('/', rest.starts_with("@") ? rest.find('/') + 1 : 0);
    std::string_view name = rest.substr(0, name_end);
    std::string_view sub = name_end == std::string_view::npos ? "" : rest.substr(name_end);
    if (size_t at = name.find('@', 1); at != std::string_view::npos) name = name.substr(0, at);
    return std::string(name) + std::string(sub);
  }
  return std::nullopt;
}

// The package name a bare specifier starts with ("@a/b/c" -> "@a/b", "a/c" -> "a").
std::string_view package_name(std::string_view specifier) {
  size_t slash = specifier.find('/');
  if (specifier.starts_with("@") && slash != std::string_view::npos)
    slash = specifier.find('/', slash + 1);
  return specifier.substr(0, slash);
}

// The entry of `imports` with the longest key that ends in "/" and starts `module`.
template <typename Map>
std::optional<typename Map::const_iterator> longest_prefix(const Map& imports,
                                                           std::string_view module) {
  std::optional<typename Map::const_iterator> best;
  for (auto it = imports.begin(); it != imports.end(); ++it)
    if (it->first.ends_with("/") && module.starts_with(it->first) &&
        (!best || it->first.size() > (*best)->first.size()))
      best = it;
  return best;
}

}  // namespace

bool is_config(std::string_view path) {
  std::string_view name = paths::file_name(path);
  return name == "deno.json" || name == "deno.jsonc";
}

Workspace Workspace::read(const std::filesystem::path& root,
                          const std::vector<std::string>& paths) {
  Workspace w;
  std::map<std::string, Value> docs;  // folder -> config
  for (const auto& p : paths) {
    if (!is_config(p)) continue;
    std::string dir = paths::dir_of(p);
    if (docs.count(dir)) continue;  // deno.json before deno.jsonc
    auto content = filetext::read_indexed(root, p);
    if (!content) continue;
    Value doc = tsconfig::parse_jsonc(*content);
    if (doc.is_object()) docs.emplace(dir, std::move(doc));
  }
  for (const auto& [dir, doc] : docs) {
    w.configs_[dir].imports = strings_of(doc, "imports");
    for (const auto& pattern : workspace_patterns(doc)) {
      auto folder_pattern = under(dir, pattern);
      if (!folder_pattern) continue;
      glob::Glob folders(*folder_pattern);
      for (const auto& [member_dir, member] : docs) {
        auto name = member.find("name");
        if (!folders.matches(member_dir) || name == member.end() || !name->is_string()) continue;
        Member m{member_dir, {}};
        if (auto exports = member.find("exports"); exports != member.end()) {
          auto written = exports->is_string()
                             ? std::map<std::string, std::string, std::less<>>{{".", *exports}}
                             : strings_of(member, "exports");
          for (const auto& [key, target] : written)
            if (auto file = under(member_dir, target)) m.exports.emplace(key, *file);
        }
        w.members_.emplace(name->get<std::string>(), std::move(m));
      }
    }
  }
  return w;
}

std::optional<std::string> Workspace::member_file(std::string_view specifier) const {
  std::string_view name = package_name(specifier);
  auto member = members_.find(name);
  if (member == members_.end()) return std::nullopt;
  std::string key = "." + std::string(specifier.substr(name.size()));
  auto file = member->second.exports.find(key);
  if (file != member->second.exports.end()) return file->second;
  return std::nullopt;
}

// What the import map entry of the nearest config above `from` that takes `module` maps it to:
// the exact key, else the longest key ending in "/" that starts it, else, for a key naming a
// package, the package's sub-paths ("fresh" for "fresh/runtime", as Deno takes a JSR or npm
// target).
std::optional<Workspace::Target> Workspace::mapped(std::string_view from,
                                                   std::string_view module) const {
  for (std::string dir = paths::dir_of(from);; dir = paths::dir_of(dir)) {
    if (auto config = configs_.find(dir); config != configs_.end()) {
      const auto& imports = config->second.imports;
      std::string_view name = package_name(module);
      std::optional<std::string> written;
      if (auto exact = imports.find(module); exact != imports.end()) {
        written = exact->second;
      } else if (auto prefix = longest_prefix(imports, module)) {
        written = (*prefix)->second + std::string(module.substr((*prefix)->first.size()));
      } else if (auto key = imports.find(name); key != imports.end() && package_of(key->second)) {
        written = key->second + std::string(module.substr(name.size()));
      }
      if (written) {
        if (auto package = package_of(*written)) return Target{*package, true};
        if (!written->starts_with(".")) return std::nullopt;
        auto path = under(dir, *written);
        return path ? std::optional<Target>(Target{*path, false}) : std::nullopt;
      }
    }
    if (dir.empty()) return std::nullopt;
  }
}

std::optional<std::string> Workspace::resolve(std::string_view from,
                                              std::string_view module) const {
  if (module.empty() || module.starts_with(".") || module.starts_with("/")) return std::nullopt;
  if (auto file = member_file(module)) return file;
  auto target = mapped(from, module);
  if (!target) return std::nullopt;
  if (!target->is_package) return target->value;
  return member_file(target->value);
}

}  // namespace talmeq_ostrel::deno
