// PHP imports: the use/require reader and its resolution through composer.json.

#include "talmeq_ostrel/lang/php/imports.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::php {

namespace {

std::string without_leading_backslash(std::string name) {
  if (name.starts_with('\\')) name.erase(0, 1);
  return name;
}

// The reader's state between lines: inside a type's body (where `use` takes a trait), inside a
// group `use A\{` that runs over several lines (its prefix); and the aliases it read, when asked.
struct Reader {
  bool in_type = false;
  std::optional<std::string> group;
  Aliases* aliases = nullptr;

  // The names of a `use` list ("A\B, C as D", "function f"), each with `prefix` before it.
  void add_names(std::string_view list, const std::string& prefix, int n,
                 std::vector<Import>& out) {
    for (const auto& item : split_aliased_list(list)) {
      std::string_view name = item.name;
      for (std::string_view word : {"function ", "const "})
        if (name.starts_with(word)) name = trim_statement(name.substr(word.size()));
      if (name.empty()) continue;
      out.push_back({without_leading_backslash(prefix + std::string(name)), n});
      if (aliases && !item.alias.empty()) aliases->emplace_back(item.alias, out.back().module);
    }
  }

  void line(std::string_view line, int n, std::vector<Import>& out) {
    if (group) {
      size_t close = line.find('}');
      add_names(line.substr(0, close), *group, n, out);
      if (close != std::string_view::npos) group.reset();
      return;
    }
    if (starts_word(line, "namespace")) in_type = false;
    for (std::string_view word :
         {"class", "abstract", "final", "readonly", "trait", "interface", "enum"})
      if (starts_word(line, word)) in_type = true;
    if (starts_word(line, "use")) {  // not a closure's "use ($x)" on a line of its own
      std::string_view rest = trim_statement(line.substr(3));
      if (!in_type && !rest.starts_with("(")) use_line(rest, n, out);
      return;
    }
    for (std::string_view word : {"require_once", "include_once", "require", "include"}) {
      if (line.starts_with(word)) {
        if (auto m = quoted(line)) out.push_back({*m, n});
        return;
      }
    }
  }

  void use_line(std::string_view rest, int n, std::vector<Import>& out) {
    size_t open = rest.find('{');
    if (open == std::string_view::npos) return add_names(rest, "", n, out);
    std::string prefix(trim_statement(rest.substr(0, open)));
    std::string_view inner = rest.substr(open + 1);
    size_t close = inner.find('}');
    add_names(inner.substr(0, close), prefix, n, out);
    if (close == std::string_view::npos) group = prefix;
  }
};

// One namespace prefix of an autoload map and a folder its classes are under.
struct Autoload {
  std::string prefix;  // "App\\" ("" for a fallback folder)
  std::string dir;     // relative to the root, "" for the root
  bool psr0 = false;
  std::string package;  // the folder of the composer.json that gives it, "" for the root
};

// The folders of a map's value: one string or a list of them, relative to `base`.
std::vector<std::string> folders(const nlohmann::json& value, const std::string& base) {
  std::vector<std::string> out;
  auto add = [&](const nlohmann::json& v) {
    if (!v.is_string()) return;
    auto dir = paths::normalize_relative(paths::join(base, v.get<std::string>()));
    if (dir) out.push_back(*dir);
  };
  if (value.is_array())
    for (const auto& v : value) add(v);
  else
    add(value);
  return out;
}

class PhpResolution : public Resolution {
 public:
  explicit PhpResolution(const Tree& tree) : files_(tree.files) {
    for (const auto& path : tree.paths)
      if (paths::file_name(path) == "composer.json" && !path.starts_with("vendor/") &&
          path.find("/vendor/") == std::string::npos)
        read_composer(tree, path);
    std::stable_sort(maps_.begin(), maps_.end(), [](const Autoload& a, const Autoload& b) {
      return a.prefix.size() > b.prefix.size();
    });
  }

  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    std::string rel = paths::replace_all(std::string(module), "\\", "/");
    if (rel.ends_with(".php")) return files_.first_of({paths::join(paths::dir_of(from), rel), rel});
    std::string name = without_leading_backslash(std::string(module));
    if (auto found = by_maps(name, nearest_package(from))) return found;
    std::string file_name(paths::file_name(rel));
    if (auto it = classmap_.find(file_name + ".php"); it != classmap_.end())
      return it->second.front();
    if (auto it = functions_.find(file_name); it != functions_.end()) return it->second;
    return files_.by_suffix(rel + ".php");
  }

  // A name under a prefix of the repository's own maps is a missing local file.
  bool is_local(std::string_view, std::string_view module) const override {
    std::string name = without_leading_backslash(std::string(module));
    for (const auto& map : maps_)
      if (!map.prefix.empty() && name.starts_with(map.prefix)) return true;
    return false;
  }

 private:
  // The folder of the composer.json nearest above the file `from` that gives a map; nullopt when
  // none is above it.
  std::optional<std::string> nearest_package(std::string_view from) const {
    std::optional<std::string> nearest;
    for (const auto& map : maps_)
      if ((map.package.empty() || from.starts_with(map.package + "/")) &&
          (!nearest || map.package.size() > nearest->size()))
        nearest = map.package;
    return nearest;
  }

  // The file of class `name` by the maps, longest prefix first: those of the package `own`
  // first, as Composer autoloads each package by its own composer.json, then all the others.
  std::optional<std::string> by_maps(const std::string& name,
                                     const std::optional<std::string>& own) const {
    for (bool own_pass : {true, false})
      for (const auto& map : maps_) {
        if ((own && map.package == *own) != own_pass) continue;
        if (!name.starts_with(map.prefix)) continue;
        if (auto found = files_.first_of({paths::join(map.dir, file_of(map, name))})) return found;
      }
    return std::nullopt;
  }

  // The file of class `name` under a map's folder: PSR-4 drops the prefix, PSR-0 keeps it and
  // makes each "_" of the class's own name a folder.
  static std::string file_of(const Autoload& map, const std::string& name) {
    if (!map.psr0) return paths::replace_all(name.substr(map.prefix.size()), "\\", "/") + ".php";
    size_t cut = name.rfind('\\');
    std::string space = cut == std::string::npos ? "" : name.substr(0, cut + 1);
    std::string own = cut == std::string::npos ? name : name.substr(cut + 1);
    return paths::replace_all(space, "\\", "/") + paths::replace_all(own, "_", "/") + ".php";
  }

  void read_composer(const Tree& tree, const std::string& path) {
    auto text = filetext::read_indexed(tree.root, path);
    if (!text) return;
    auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object()) return;
    std::string base = paths::dir_of(path);
    for (const char* section : {"autoload", "autoload-dev"}) {
      auto autoload = doc.find(section);
      if (autoload == doc.end() || !autoload->is_object()) continue;
      for (auto [key, psr0] : {std::pair{"psr-4", false}, std::pair{"psr-0", true}}) {
        auto map = autoload->find(key);
        if (map == autoload->end() || !map->is_object()) continue;
        for (const auto& [prefix, value] : map->items())
          for (auto& dir : folders(value, base)) maps_.push_back({prefix, dir, psr0, base});
      }
      if (auto classmap = autoload->find("classmap"); classmap != autoload->end())
        for (auto& entry : folders(*classmap, base)) add_classmap(tree, entry);
      if (auto files = autoload->find("files"); files != autoload->end())
        for (auto& file : folders(*files, base)) add_functions(tree, file);
    }
  }

  // The files of a classmap entry (a file, or the files under a folder), by file name.
  void add_classmap(const Tree& tree, const std::string& entry) {
    for (const auto& path : tree.paths)
      if (path.ends_with(".php") && (path == entry || path.starts_with(entry + "/")))
        classmap_[std::string(paths::file_name(path))].push_back(path);
  }

  // The functions a file that composer always loads declares at top level ("function f("),
  // which `use function` imports name.
  void add_functions(const Tree& tree, const std::string& file) {
    if (!files_.has(file)) return;
    auto text = filetext::read_indexed(tree.root, file);
    if (!text) return;
    for (std::string_view line : filetext::lines_of(*text)) {
      if (!line.starts_with("function ")) continue;
      std::string_view name = trim_statement(line.substr(9));
      name = name.substr(0, name.find('('));
      if (!name.empty()) functions_.emplace(std::string(trim_statement(name)), file);
    }
  }

  const Files& files_;
  std::vector<Autoload> maps_;
  std::unordered_map<std::string, std::string> functions_;  // function name -> file
  std::unordered_map<std::string, std::vector<std::string>> classmap_;
};

std::unique_ptr<Resolution> learn(const Tree& tree) {
  return std::make_unique<PhpResolution>(tree);
}

// A name that no file of the repository declares is a package's; a missing file is local.
bool is_external(std::string_view module) { return !module.ends_with(".php"); }

bool shapes_resolution(std::string_view path) { return paths::file_name(path) == "composer.json"; }

}  // namespace

std::vector<Import> read_imports(std::string_view text) {
  Reader reader;
  return imports_by_line(text, [&](std::string_view line, int n, std::vector<Import>& out) {
    reader.line(line, n, out);
  });
}

Aliases import_aliases(std::string_view text) {
  Aliases aliases;
  Reader reader;
  reader.aliases = &aliases;
  imports_by_line(text, [&](std::string_view line, int n, std::vector<Import>& out) {
    reader.line(line, n, out);
  });
  return aliases;
}

const ImportRules IMPORT_RULES{.read = read_imports,
                               .learn = learn,
                               .is_external = is_external,
                               .shapes_resolution = shapes_resolution};

}  // namespace talmeq_ostrel::lang::php
