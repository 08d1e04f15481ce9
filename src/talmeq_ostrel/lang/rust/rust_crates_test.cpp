// Rust imports of a workspace: use groups, crate:: in a crate without a src folder, self:: and
// super::, and the names of the workspace's own crates.

#include "talmeq_ostrel/lang/rust/rust_crates.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::rust_crates {
namespace {

using plovet::testing::write_file;
using V = std::vector<std::string>;

// The cases show how expand_use splits a use tree. A prefix is spread over each member of its
// braces, nested groups included. An alias is dropped and keeps the name it renames ("y as z"
// gives "y"). A `self` member gives the prefix path itself. A line break inside a group changes
// nothing. A glob keeps only the path before `*`.
TEST(RustCrates, EachPathOfAUseTreeIsItsOwn) {
  EXPECT_EQ(expand_use(" crate::{a, b::c}"), (V{"crate::a", "crate::b::c"}));
  EXPECT_EQ(expand_use(" {x, y as z}"), (V{"x", "y"}));
  EXPECT_EQ(expand_use(" std::io::{self, Read,\n    fmt::{Debug, Display}}"),
            (V{"std::io", "std::io::Read", "std::io::fmt::Debug", "std::io::fmt::Display"}));
  EXPECT_EQ(expand_use(" super::*"), (V{"super"}));
}

// A workspace: crates/matcher has no src folder (its lib.rs beside Cargo.toml), crates/cli
// depends on it by path under another key, and the root package names both.
void write_workspace(const std::filesystem::path& dir) {
  // The root package names both workspace crates as dependencies. "grep-matcher" has the same name
  // as its package, while "front" is a key for the package named "cli". The version beside a path
  // does not stop the path from counting.
  write_file(dir / "Cargo.toml",
             "[package]\nname = \"tool\"\n\n[dependencies]\ngrep-matcher = { path = "
             "\"crates/matcher\" }\nfront = { path = \"crates/cli\", version = \"1\" }\n");
  // main.rs imports through a crate:: group, a dependency key whose dash becomes an underscore in
  // code, and a group with no prefix that mixes a workspace crate with one from outside.
  write_file(
      dir / "src/main.rs",
      "mod flags;\nuse crate::{flags::Flag, search::{run, Mode}};\nuse grep_matcher::Matcher;\n"
      "use {front, serde};\n\nfn main() {}\n");
  write_file(dir / "src/search.rs", "pub fn run() {}\npub enum Mode { A }\n");
  write_file(dir / "src/flags/mod.rs", "pub mod defs;\npub trait Flag {}\n");
  // defs.rs is not a mod.rs, so super:: goes to src/flags/mod.rs. Its own child module inner lives
  // in a folder named after it: src/flags/defs/inner.rs.
  write_file(dir / "src/flags/defs.rs", "use super::Flag;\nuse self::inner::X;\nmod inner;\n");
  write_file(dir / "src/flags/defs/inner.rs", "pub struct X;\n");
  write_file(dir / "crates/matcher/Cargo.toml", "[package]\nname = \"grep-matcher\"\n");
  // Here lib.rs sits beside Cargo.toml, so crate:: in this crate starts at crates/matcher itself,
  // not at a src folder.
  write_file(dir / "crates/matcher/lib.rs", "mod interpolate;\nuse crate::interpolate::f;\n");
  write_file(dir / "crates/matcher/interpolate.rs", "pub fn f() {}\n");
  // The dependency is written in table form with a path relative to this manifest, and under the
  // key "matcher" rather than its package name "grep-matcher".
  write_file(dir / "crates/cli/Cargo.toml",
             "[package]\nname = \"cli\"\n\n[dependencies.matcher]\npath = \"../matcher\"\n");
  write_file(dir / "crates/cli/src/lib.rs", "use matcher::Matcher;\nuse std::fmt;\n");
}

TEST(RustCrates, WorkspaceImportsResolveToModuleFiles) {
  plovet::testing::TempDir dir;
  write_workspace(dir.path());
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  // The ORDER BY makes the rows deterministic. The LEFT JOIN with COALESCE gives '' for an import
  // that resolves to no file, which is why external rows read "->  external" with two spaces.
  store::Stmt q = db.prepare(
      "SELECT f.path, i.module, COALESCE(r.path, ''), i.external FROM imports i "
      "JOIN files f ON f.id = i.file_id LEFT JOIN files r ON r.id = i.resolved_file_id "
      "ORDER BY f.path, i.line, i.id");
  V found;
  while (q.step())
    found.push_back(q.text_at(0) + " " + q.text_at(1) + " -> " + q.text_at(2) +
                    (q.int_at(3) ? " external" : ""));
  // Each `mod` line is recorded as an import of its module file, as are flags, interpolate, inner
  // and defs. The prefixless group `use {front, serde}` is stored as "::front" and "::serde".
  // front reaches crates/cli through its key in the root manifest, while serde and std resolve to
  // nothing and are marked external.
  EXPECT_EQ(found,
            (V{
                "crates/cli/src/lib.rs matcher::Matcher -> crates/matcher/lib.rs",
                "crates/cli/src/lib.rs std::fmt ->  external",
                "crates/matcher/lib.rs interpolate -> crates/matcher/interpolate.rs",
                "crates/matcher/lib.rs crate::interpolate::f -> crates/matcher/interpolate.rs",
                "src/flags/defs.rs super::Flag -> src/flags/mod.rs",
                "src/flags/defs.rs self::inner::X -> src/flags/defs/inner.rs",
                "src/flags/defs.rs inner -> src/flags/defs/inner.rs",
                "src/flags/mod.rs defs -> src/flags/defs.rs",
                "src/main.rs flags -> src/flags/mod.rs",
                "src/main.rs crate::flags::Flag -> src/flags/mod.rs",
                "src/main.rs crate::search::run -> src/search.rs",
                "src/main.rs crate::search::Mode -> src/search.rs",
                "src/main.rs grep_matcher::Matcher -> crates/matcher/lib.rs",
                "src/main.rs ::front -> crates/cli/src/lib.rs",
                "src/main.rs ::serde ->  external",
            }));
}

// Manifests as TOML reads them: a "#" inside a string is no comment, a quoted key loses its
// quotes, a [lib] name is the name code writes, dependency tables of every kind count, and a
// manifest that is not TOML is passed over.
TEST(RustCrates, ManifestsAreReadAsToml) {
  plovet::testing::TempDir dir;
  write_file(
      dir.path() / "Cargo.toml",
      "[package]\nname = \"app\" # the binary\n\n"
      "[dependencies]\n\"core-x\" = { path = \"libs/core#2\" }\n"
      "renamed = { package = \"util\", path = \"libs/util\" }\n"
      "[dev-dependencies.helpers]\npath = 'libs/helpers'\n"
      "[target.'cfg(unix)'.build-dependencies]\nsys = { path = \"libs/sys\", version = \"1\" }\n");
  write_file(dir.path() / "libs/core#2/Cargo.toml",
             "[package]\nname = \"core-x\"\n\n[lib]\nname = \"corex\"\npath = \"code/lib.rs\"\n");
  write_file(dir.path() / "libs/util/Cargo.toml", "[package]\nname = \"util\"\n");
  write_file(dir.path() / "libs/helpers/Cargo.toml", "[package]\nname = \"helpers\"\n");
  write_file(dir.path() / "libs/sys/Cargo.toml", "[package]\nname = \"sys\"\n");
  write_file(dir.path() / "broken/Cargo.toml", "[package]\nname = \"broken\"\nname = \"twice\"\n");
  Crates crates =
      read(dir.path(), {"Cargo.toml", "libs/core#2/Cargo.toml", "libs/util/Cargo.toml",
                        "libs/helpers/Cargo.toml", "libs/sys/Cargo.toml", "broken/Cargo.toml"});
  std::map<std::string, std::string> by_name(crates.by_name.begin(), crates.by_name.end());
  EXPECT_EQ(by_name, (std::map<std::string, std::string>{
                         {"app", "src"},
                         {"corex", "libs/core#2/code"},
                         {"core_x", "libs/core#2/code"},
                         {"renamed", "libs/util/src"},
                         {"util", "libs/util/src"},
                         {"helpers", "libs/helpers/src"},
                         {"sys", "libs/sys/src"},
                     }));
  EXPECT_EQ(crates.root_of_manifest.count("broken"), 0U);
}

}  // namespace
}  // namespace talmeq_ostrel::rust_crates
