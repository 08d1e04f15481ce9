#pragma once
// Imports: a small line-based parser per language family, and their resolution to indexed files.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "talmeq_ostrel/lang/python/pymodules.hpp"
#include "talmeq_ostrel/lang/rust/rust_crates.hpp"
#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"

namespace talmeq_ostrel::imports {

struct Import {
  std::string module;  // as written: "os.path", "./util", "java.util.List", "stdio.h", ...
  int line = 0;        // 1-based
};

// The imports of a file of `language` (the language table's name) with content `text`:
// Python import/from, JS/TS import/export-from/require, Java/Kotlin/Scala/Groovy import, C# using,
// Go import (blocks too), Rust use/mod, C/C++ #include, Ruby require/require_relative (written
// "./x"), PHP use/require/include, Swift import. Other languages have none. Each path of a Rust
// use group is its own import, a single used name is written "::name" (a crate), a `mod name;`
// declaration is the name.
std::vector<Import> parse(std::string_view language, std::string_view text);

// Resolves modules to indexed files.
class Resolver {
 public:
  // `paths`: every indexed path; `go_modules`: folder of each go.mod -> its module path;
  // `namespaces`: namespace name -> the first file (by path) that declares it (C#);
  // `aliases`: the path aliases of the TypeScript and JavaScript configs.
  Resolver(const std::vector<std::string>& paths,
           std::unordered_map<std::string, std::string> go_modules,
           std::unordered_map<std::string, std::string> namespaces, tsconfig::Aliases aliases = {});

  // The indexed file that `module`, imported by `from` (a file of `language`), stands for;
  // nullopt when none is found.
  std::optional<std::string> resolve(std::string_view language, std::string_view from,
                                     std::string_view module) const;

  // The Rust crates of the tree, for `crate::` paths and crate names (without them a crate's
  // root is the nearest src folder up and no crate name resolves).
  void set_rust_crates(rust_crates::Crates crates) { rust_crates_ = std::move(crates); }

  // Whether an unresolved `module` names something outside the repository (a package or the
  // standard library) rather than a local file that is missing: relative forms are never external.
  static bool is_external(std::string_view language, std::string_view module);

  // Whether the unresolved `module` of `from` still names a file of the repository: an import a
  // TypeScript path alias maps (its file missing) is no package.
  bool is_local(std::string_view language, std::string_view from, std::string_view module) const;

  // The import paths of the Python files among `paths`.
  const pymodules::Modules& python_modules() const { return python_modules_; }

 private:
  bool has(const std::string& path) const { return paths_.count(path) > 0; }
  std::optional<std::string> first_of(const std::vector<std::string>& candidates) const;
  std::optional<std::string> by_suffix(const std::string& suffix) const;
  std::optional<std::string> first_in_dir(const std::string& dir, std::string_view ext) const;
  std::optional<std::string> python(std::string_view from, std::string_view module) const;
  std::optional<std::string> script(std::string_view from, std::string_view module) const;
  std::optional<std::string> script_file(const std::string& base) const;
  std::optional<std::string> jvm(std::string_view module) const;
  std::optional<std::string> go(std::string_view module) const;
  std::optional<std::string> rust(std::string_view from, std::string_view module) const;
  std::optional<std::string> c_family(std::string_view from, std::string_view module) const;

  std::unordered_set<std::string> paths_;
  std::unordered_map<std::string, std::vector<std::string>> by_name_;  // file name -> paths
  std::unordered_map<std::string, std::vector<std::string>> by_dir_;   // folder -> paths
  std::unordered_map<std::string, std::string> go_modules_;
  std::unordered_map<std::string, std::string> namespaces_;
  pymodules::Modules python_modules_;
  tsconfig::Aliases aliases_;
  rust_crates::Crates rust_crates_;
};

}  // namespace talmeq_ostrel::imports
