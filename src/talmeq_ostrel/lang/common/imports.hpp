#pragma once
// Imports, what every language folder builds on: the import record, the lookups over the indexed
// paths that the resolvers share, and the rules a language family provides (ImportRules).
//
// A family's rules are a struct of function pointers and flags, one constant per family that the
// rows of its languages point at: most of what a family knows is a free function without state.
// The one part with state, what a family learns of the whole tree before resolving (Python
// import paths, Go modules, path aliases, ...), is an object behind the small abstract class
// Resolution that the rules' `learn` makes once per resolution of the tree.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace talmeq_ostrel::store {
class Db;
}

namespace talmeq_ostrel::lang {

struct Import {
  std::string module;  // as written: "os.path", "./util", "java.util.List", "<stdio.h>", ...
  int line = 0;        // 1-based
};

// Lookups over the indexed paths ("/"-separated, relative to the root).
class Files {
 public:
  explicit Files(const std::vector<std::string>& paths);

  bool has(const std::string& path) const { return paths_.count(path) > 0; }
  // The first of `candidates`, normalised ("a/../b" -> "b"), that is indexed; nullopt if none.
  std::optional<std::string> first_of(const std::vector<std::string>& candidates) const;
  // The first indexed file (by path) whose path is `suffix` or ends with "/" + `suffix`.
  std::optional<std::string> by_suffix(const std::string& suffix) const;
  // Every indexed file (by path) whose path is `suffix` or ends with "/" + `suffix`.
  std::vector<std::string> all_by_suffix(const std::string& suffix) const;
  // The first indexed file (by path) right in folder `dir` whose name ends with `ext` but not
  // with "_test" + `ext`.
  std::optional<std::string> first_in_dir(const std::string& dir, std::string_view ext) const;

 private:
  std::unordered_set<std::string> paths_;
  std::unordered_map<std::string, std::vector<std::string>> by_name_;  // file name -> paths
  std::unordered_map<std::string, std::vector<std::string>> by_dir_;   // folder -> paths
};

// The tree a resolution runs over: its root, every indexed path (in path order), their lookups,
// and the store whose symbols some families read (C# namespaces).
struct Tree {
  const std::filesystem::path& root;
  const std::vector<std::string>& paths;
  const Files& files;
  const store::Db& db;
};

// File id of each indexed path.
using FileIds = std::unordered_map<std::string, std::int64_t>;

// What a family learned of the tree, and its resolution of modules against it. It may keep
// references to the Tree's `files`, which outlive it.
class Resolution {
 public:
  virtual ~Resolution() = default;
  // The indexed file that `module`, imported by the file `from`, stands for; nullopt when none.
  virtual std::optional<std::string> resolve(std::string_view from,
                                             std::string_view module) const = 0;
  // Whether the unresolved `module` of `from` still names a file of the repository.
  virtual bool is_local(std::string_view, std::string_view) const { return false; }
  // Whether the imports of `module` are left to after_resolving by the general resolution.
  virtual bool resolved_after(std::string_view) const { return false; }
  // The indexer's pass over the store before it resolves imports, on every refresh. Throws
  // store::StoreError.
  virtual void before_resolving(store::Db&) const {}
  // The indexer's pass after it resolved every import (not when it resolved only the imports of
  // the files a refresh re-read). Throws store::StoreError.
  virtual void after_resolving(store::Db&, const FileIds&) const {}
  // The indexer's pass after it resolved only the imports of the files `paths` that a refresh
  // re-read (their imports read afresh). Throws store::StoreError.
  virtual void after_resolving_files(store::Db&, const FileIds&,
                                     const std::vector<std::string>& /*paths*/) const {}
};

// The `learn` of ImportRules for a family whose resolution `R` learns the tree in its constructor
// (`.learn = learn_by<PythonResolution>`).
template <typename R>
std::unique_ptr<Resolution> learn_by(const Tree& tree) {
  return std::make_unique<R>(tree);
}

// How the use graph links a file to the files of its own package that define the names it uses
// without importing them.
enum class SamePackage {
  none,
  declared,  // files that declare the same package or namespace (a 'package'/'namespace' symbol)
  folder,    // files of the same folder
};

// What a language family provides for imports; a null function is the default its comment says.
struct ImportRules {
  // The imports of a file's text, in line order.
  std::vector<Import> (*read)(std::string_view text) = nullptr;
  // What the family learns of `tree` before resolving; null: no import of it resolves.
  std::unique_ptr<Resolution> (*learn)(const Tree& tree) = nullptr;
  // Whether an unresolved non-relative `module` names something outside the repository (a
  // package or the standard library) rather than a local file that is missing; null: it does.
  bool (*is_external)(std::string_view module) = nullptr;
  // Whether a change to the file at `path` can change how the imports of other files resolve
  // (beyond files added or removed); null: none can.
  bool (*shapes_resolution)(std::string_view path) = nullptr;
  // The package of an external `module` that the dependency list names; null: the module.
  std::string (*external_package)(std::string_view module) = nullptr;
  // Whether `module` is a name the file uses rather than one an import statement names (Ruby's
  // autoloaded constants): such an import that resolves to no file is none; null: none is.
  bool (*is_use)(std::string_view module) = nullptr;
};

}  // namespace talmeq_ostrel::lang
