#pragma once
// Rust crates and modules: the use trees of `use` statements expanded to single paths, the
// crates of a workspace read from its Cargo.toml files, and `crate::`, `self::`, `super::` and
// crate-name paths resolved to module files by the module file rules (a.rs, a/mod.rs).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talmeq_ostrel::rust_crates {

// The paths of a use tree (the text between `use` and `;`): "a::{b, c::{d, self}}" ->
// a::b, a::c::d, a::c; "{x, y}" -> x, y; aliases ("as z") and whitespace dropped; "*" stands
// for its module.
std::vector<std::string> expand_use(std::string_view tree);

// One path of a use tree and the name it is given ("a::B as C": "a::B", "C"; "" when none, and
// for `as _`).
struct UsedPath {
  std::string path, alias;
};

// The paths of a use tree as expand_use gives them, each with its alias.
std::vector<UsedPath> expand_aliased_use(std::string_view tree);

struct Crates {
  // Folder of each Cargo.toml of a package -> the folder of its crate root file (lib.rs or
  // main.rs, or the [lib] path), where its top-level module files are.
  std::unordered_map<std::string, std::string> root_of_manifest;
  // Crate name as code writes it (the [lib] name when there is one, else the package's name,
  // "-" as "_") -> the folder of its crate root file: every package of the tree, and every
  // dependency a manifest names with `path =` (by its key).
  std::unordered_map<std::string, std::string> by_name;
};

// The crates of the Cargo.toml files among `paths` (indexed files below `root`); a manifest that
// is not TOML is passed over.
Crates read(const std::filesystem::path& root, const std::vector<std::string>& paths);

// The module file `module` (a path as imports::parse stores it: "crate::a::B", "self::x",
// "super::y", "::name" for a single-name use, "name" for `mod name;`, "other_crate::m") imported
// by `from` stands for, trying each candidate with `exists`; nullopt when none exists.
std::optional<std::string> resolve(const Crates& crates, std::string_view from,
                                   std::string_view module,
                                   const std::function<bool(const std::string&)>& exists);

}  // namespace talmeq_ostrel::rust_crates
