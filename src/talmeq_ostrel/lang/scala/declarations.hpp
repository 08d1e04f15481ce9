#pragma once
// What the Scala files of the index declare, read from the stored symbols, and the resolution of
// Scala imports against it: a name resolves to the file that defines it by package and name,
// wherever its sub-project lies; of several such files, the one nearest the importer. What a
// project's test sources (`src/test/`) define is seen only from that project.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::scala {

class Declarations : public Resolution {
 public:
  // Reads the symbols of the tree's Scala files from its store. Throws store::StoreError.
  explicit Declarations(const Tree& tree);

  // The file that defines what `module` (as read_imports gives it) names, seen from the file
  // `from`: the file itself when the first name is a type it defines (`import Codecs._` of its
  // own object); else the definition of that qualified name, tried within the importer's package
  // and each package around it before as written (Scala's relative imports), a member
  // (`a.b.Obj.member`) by its object.
  std::optional<std::string> resolve(std::string_view from, std::string_view module) const override;

  // Whether `module`, resolved to no file, names a package of the repository's code: a wildcard
  // or given import of a package that holds its packages (`import a.b._` for `package a.b.c`),
  // or a name in a package one of its files declares. Packages only its test sources declare
  // are none (tests may add to a library's package).
  bool is_local(std::string_view from, std::string_view module) const override;

 private:
  struct FileFacts {
    std::string package;
    std::unordered_set<std::string> types;  // names of the types it defines, at any depth
  };
  std::optional<std::string> defined(const std::string& fqn, std::string_view from) const;

  std::unordered_map<std::string, std::vector<std::string>> files_of_;  // qualified name -> paths
  std::unordered_map<std::string, FileFacts> facts_;                    // path -> facts
  std::unordered_set<std::string> declared_;  // the packages of its code's files
  std::unordered_set<std::string> packages_;  // those and every package that holds one
};

}  // namespace talmeq_ostrel::lang::scala
