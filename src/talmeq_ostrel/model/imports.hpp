#pragma once
// Imports: reading and resolving them through the import rules of the language table's rows
// (lang/<language>/imports.hpp holds each family's).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::store {
class Db;
}

namespace talmeq_ostrel::imports {

using Import = lang::Import;

// The imports of a file of `language` (the language table's name) with content `text`, as its
// row's rules read them; none for a language without import rules.
std::vector<Import> parse(std::string_view language, std::string_view text);

// Whether a change to the file at `path` (beyond files added or removed) can change how the
// imports of other files resolve, by any language's rules.
bool shapes_resolution(std::string_view path);

// Whether `module`, imported by a file of `language`, is a name the file uses rather than one an
// import statement names (see lang::ImportRules::is_use): unresolved, it is no import.
bool is_use(std::string_view language, std::string_view module);

// The name by which the dependency list counts the external `module` of a file of `language`.
std::string external_package(std::string_view language, std::string_view module);

// Resolves modules to indexed files, with what each language family learned of the tree.
class Resolver {
 public:
  // `paths`: every indexed path, in path order, below `root`; `db`: the store whose symbols some
  // families read. Throws store::StoreError.
  Resolver(const std::filesystem::path& root, const std::vector<std::string>& paths,
           const store::Db& db);
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The indexed file that `module`, imported by `from` (a file of `language`), stands for;
  // nullopt when none is found.
  std::optional<std::string> resolve(std::string_view language, std::string_view from,
                                     std::string_view module) const;

  // Whether an unresolved `module` names something outside the repository (a package or the
  // standard library) rather than a local file that is missing: relative forms are never external.
  static bool is_external(std::string_view language, std::string_view module);

  // Whether the unresolved `module` of `from` still names a file of the repository (a path its
  // family's configuration maps, its file missing), so it is no package.
  bool is_local(std::string_view language, std::string_view from, std::string_view module) const;

  // Whether the general resolution leaves the imports of `module` by files of `language` to
  // after_resolving.
  bool resolved_after(std::string_view language, std::string_view module) const;

  // The families' passes over the store before the indexer resolves imports (every refresh),
  // after it resolved every import, and after it resolved only those of the re-read files
  // `paths`. Throw store::StoreError.
  void before_resolving(store::Db& db) const;
  void after_resolving(store::Db& db, const lang::FileIds& ids) const;
  void after_resolving_files(store::Db& db, const lang::FileIds& ids,
                             const std::vector<std::string>& paths) const;

 private:
  const lang::Resolution* of(std::string_view language) const;

  std::unique_ptr<lang::Files> files_;
  // Each family's resolution, in the order of the table's rows.
  std::vector<std::pair<const lang::ImportRules*, std::unique_ptr<lang::Resolution>>> families_;
};

}  // namespace talmeq_ostrel::imports
