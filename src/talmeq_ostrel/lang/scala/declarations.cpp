// What the Scala files declare, and the resolution of imports by package and name.

#include "talmeq_ostrel/lang/scala/declarations.hpp"

#include <algorithm>

#include "talmeq_ostrel/lang/common/nearness.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::lang::scala {

namespace {

bool is_type(std::string_view kind) {
  return kind == "class" || kind == "interface" || kind == "enum" || kind == "type";
}

// `name` without a trailing wildcard or given selector ("a.b._" -> "a.b").
std::string imported_name(std::string_view module) {
  for (std::string_view tail : {"._", ".*", ".given"})
    if (module.ends_with(tail)) module.remove_suffix(tail.size());
  return std::string(module);
}

std::string parent_of(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(0, dot);
}

// Whether the definitions of the file `path` are seen from the file `from`: those of a project's
// test sources (`src/test/`) only from that project, as sbt compiles them for its tests alone.
bool visible(std::string_view path, std::string_view from) {
  size_t test = path.find("src/test/");
  if (test == std::string_view::npos || (test > 0 && path[test - 1] != '/')) return true;
  return from.starts_with(path.substr(0, test));
}

}  // namespace

Declarations::Declarations(const Tree& tree) {
  store::Stmt q = tree.db.prepare(
      "SELECT s.name, s.fqn, s.kind, s.scope, f.path FROM symbols s JOIN files f "
      "ON f.id = s.file_id WHERE f.language = 'scala' ORDER BY f.path, s.line, s.id");
  while (q.step()) {
    std::string name = q.text_at(0), fqn = q.text_at(1), kind = q.text_at(2), path = q.text_at(4);
    FileFacts& facts = facts_[path];
    if (kind == "package") {
      facts.package = facts.package.empty() ? name : facts.package + "." + name;
      continue;
    }
    if (is_type(kind)) facts.types.insert(name);
    if (!is_type(kind) && !q.text_at(3).empty()) continue;  // a member: found through its type
    auto& paths = files_of_[fqn];
    if (paths.empty() || paths.back() != path) paths.push_back(path);
  }
  // The packages of the code: a project's tests may add to a library's package (`package zio`).
  for (const auto& [path, facts] : facts_) {
    if (facts.package.empty() || !visible(path, "")) continue;
    declared_.insert(facts.package);
    for (std::string p = facts.package; !p.empty(); p = parent_of(p)) packages_.insert(p);
  }
}

std::optional<std::string> Declarations::defined(const std::string& fqn,
                                                 std::string_view from) const {
  auto it = files_of_.find(fqn);
  if (it == files_of_.end()) return std::nullopt;
  const std::string* best = nullptr;
  for (const std::string& path : it->second)
    if (visible(path, from) && (!best || shared_folders(path, from) > shared_folders(*best, from)))
      best = &path;
  if (!best) return std::nullopt;
  return *best;
}

std::optional<std::string> Declarations::resolve(std::string_view from,
                                                 std::string_view module) const {
  std::string target = imported_name(module);
  if (target.empty()) return std::nullopt;
  auto facts = facts_.find(std::string(from));
  if (facts != facts_.end() && facts->second.types.count(target.substr(0, target.find('.'))))
    return std::string(from);
  std::string package = facts == facts_.end() ? "" : facts->second.package;
  for (;; package = parent_of(package)) {
    // Within `package`: the name, else the names it is a member of, down to its first.
    size_t keep = package.empty() ? 0 : package.size() + 1;
    for (std::string name = package.empty() ? target : package + "." + target; name.size() > keep;
         name = parent_of(name)) {
      if (auto found = defined(name, from)) return found;
      if (name.rfind('.') == std::string::npos || name.rfind('.') < keep) break;
    }
    if (package.empty()) return std::nullopt;
  }
}

bool Declarations::is_local(std::string_view, std::string_view module) const {
  std::string target = imported_name(module);
  if (target != module) return packages_.count(target) > 0;  // a.b._ of a package a.b.c holds
  return declared_.count(parent_of(target)) > 0;
}

}  // namespace talmeq_ostrel::lang::scala
