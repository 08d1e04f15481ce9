/*
 * Tests the import dispatch against the real language rules: the modules and lines parse reads for
 * each family, the Rust reader recovering from a use tree that never closes, resolution of modules
 * to files of a freshly indexed temporary tree, and which paths shape resolution and how external
 * packages are named. Reads are compared as module@line strings so each expectation checks both.
 */
#include "talmeq_ostrel/model/imports.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::imports {
namespace {

std::vector<std::string> modules(std::string_view language, std::string_view text) {
  std::vector<std::string> out;
  for (const auto& i : parse(language, text))
    out.push_back(i.module + "@" + std::to_string(i.line));
  return out;
}

TEST(Imports, ParsesEachLanguageFamilyLineByLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(
      modules("python",
              "import os, sys as s\nfrom .util import a\nfrom . import b, c\nx = 'import no'\n"),
      (V{"os@1", "sys@1", ".util.a@2", ".b@3", ".c@3"}));
  // "from M import x" names x of M; lists go on in parentheses or after a backslash; imports in
  // docstrings and other strings are none.
  EXPECT_EQ(
      modules("python",
              "from a.b import (\n    c,  # the c\n    d as e,\n)\nfrom f import *\n"
              "from g import h, \\\n    i\n\"\"\"Doc.\n\nimport no\nfrom no import x\n\"\"\"\n"
              "s = '\"\"\"'\nimport yes\n"),
      (V{"a.b.c@2", "a.b.d@3", "f@5", "g.h@6", "g.i@7", "yes@14"}));
  EXPECT_EQ(modules("typescript",
                    "import { a } from './a';\nimport 'side';\nexport * from \"../b\";\n"
                    "import {\n  c,\n} from './c';\nconst d = require('d');\nconst e = await "
                    "import('./e');\n"),
            (V{"./a@1", "side@2", "../b@3", "./c@6", "d@7", "./e@8"}));
  // The package line is no import; a static import keeps the member's path.
  EXPECT_EQ(modules("java", "package x;\nimport java.util.List;\nimport static org.A.b;\n"),
            (V{"java.util.List@2", "org.A.b@3"}));
  // An aliased using keeps its target; a using statement with parentheses is none.
  EXPECT_EQ(modules("csharp", "using System;\nusing Alias = My.App.Thing;\nusing (var x = y) {}\n"),
            (V{"System@1", "My.App.Thing@2"}));
  // Each path of a grouped block sits at its own line, and the alias l is dropped.
  EXPECT_EQ(
      modules("go", "package main\nimport \"fmt\"\nimport (\n\t\"os\"\n\tl \"x.com/lib\"\n)\n"),
      (V{"fmt@2", "os@4", "x.com/lib@5"}));
  // A use tree expands to each leaf on the same line; mod util; counts as a module, while an
  // inline mod with a body does not.
  EXPECT_EQ(
      modules("rust", "use crate::a::b;\nuse std::io::{Read, Write};\nmod util;\nmod inline {}\n"),
      (V{"crate::a::b@1", "std::io::Read@2", "std::io::Write@2", "util@3"}));
  // Quotes are stripped but angle brackets kept, and # include with a space is still read.
  EXPECT_EQ(modules("cpp", "#include \"a/b.h\"\n# include <vector>\n#define X\n"),
            (V{"a/b.h@1", "<vector>@2"}));
  // require_relative gets a ./ prefix so it reads as relative.
  EXPECT_EQ(modules("ruby", "require 'json'\nrequire_relative 'lib/x'\n"),
            (V{"json@1", "./lib/x@2"}));
  EXPECT_EQ(modules("php", "use App\\Models\\User;\nrequire_once 'inc/db.php';\n"),
            (V{"App\\Models\\User@1", "inc/db.php@2"}));
  // A language without import rules reads nothing.
  EXPECT_TRUE(parse("markdown", "import x\n").empty());
}

// A Go file's imports are its import declarations: the example code of a package's doc comment,
// a raw string and the lines after the first other declaration hold none.
TEST(Imports, GoImportsOnlyFromImportDeclarations) {
  using V = std::vector<std::string>;
  EXPECT_EQ(modules("go", "/*\nPackage log.\n\n\timport \"x.com/log/embedded\"\n*/\npackage log\n"),
            V{});
  // Only c and e remain: commented lines, a block comment and a raw string are skipped, and import
  // h after the func declaration is ignored.
  EXPECT_EQ(modules("go",
                    "// import \"a\"\npackage p\n\nimport (\n\t// \"b\"\n\t\"c\"\n)\n"
                    "/* import \"d\"\n*/\nimport \"e\"\n\nvar doc = `\nimport \"f\"\n`\n"
                    "\nfunc g() {}\n\nimport \"h\"\n"),
            (V{"c@6", "e@10"}));
}

TEST(Imports, RustUseTreeThatNeverClosesLeavesLaterImportsRead) {
  using V = std::vector<std::string>;
  std::string long_tail = "use a::{\n    b,\n";
  for (int i = 0; i < 1500; ++i) long_tail += "fn f() { g(); }\n";
  long_tail += "use c::d;\n";
  EXPECT_EQ(modules("rust", long_tail), (V{"c::d@1503"}));
  EXPECT_EQ(modules("rust", "use x::{\n    y,\nmod m;\npub use z::w;\nuse p::{q,\n r};\n"),
            (V{"m@3", "z::w@4", "p::q@6", "p::r@6"}));
}

TEST(Imports, ResolvesToIndexedFiles) {
  // What the families learn of the tree comes from its files: the module path of a go.mod, the
  // namespace a C# file declares (read by ctags into the store).
  plovet::testing::TempDir dir;
  // The go.mod module path is what lets example.com/fx/pkg/lib resolve to pkg/lib/lib.go below.
  plovet::testing::write_file(dir.path() / "go.mod", "module example.com/fx\n");
  plovet::testing::write_file(dir.path() / "cs/Thing.cs", "namespace My.App\n{\n}\n");
  // Indexing comes before opening the store and building the Resolver, since the C# family learns
  // the namespace of Thing.cs from the store.
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  // Apart from go.mod and cs/Thing.cs these paths are only listed, not written, and still resolve;
  // they are given sorted, as the constructor expects.
  Resolver r(dir.path(),
             {"cs/Thing.cs", "go.mod", "include/shared/types.h", "native/engine.cpp",
              "native/engine.hpp", "pkg/lib/lib.go", "pkg/lib/lib_test.go", "rs/src/main.rs",
              "rs/src/net/mod.rs", "rs/src/util.rs", "src/app/__init__.py", "src/app/service.py",
              "src/app/util.py", "src/main/java/com/acme/model/Order.java", "web/App.ts",
              "web/format.ts", "web/lib/index.ts"},
             db);
  struct Case {
    const char* language;
    const char* from;
    const char* module;
    const char* resolved;  // "" when unresolved
  };
  // Covers a relative Python import, an absolute one found under src/ even with a class name
  // appended, a TypeScript directory to its index.ts, a Java package path under src/main/java, a
  // sibling and an include-directory C++ header, Rust mod files including mod.rs, and a C#
  // namespace to its declaring file; standard and package modules stay unresolved.
  const Case cases[] = {
      {"python", "src/app/service.py", ".util", "src/app/util.py"},
      {"python", "tests/test_x.py", "app.service", "src/app/service.py"},
      {"python", "tests/test_x.py", "app.service.UserService", "src/app/service.py"},
      {"python", "src/app/service.py", "os", ""},
      {"typescript", "web/App.ts", "./format", "web/format.ts"},
      {"typescript", "web/App.ts", "./lib", "web/lib/index.ts"},
      {"typescript", "web/App.ts", "react", ""},
      {"java", "x/A.java", "com.acme.model.Order", "src/main/java/com/acme/model/Order.java"},
      {"cpp", "native/engine.cpp", "engine.hpp", "native/engine.hpp"},
      {"cpp", "native/engine.cpp", "shared/types.h", "include/shared/types.h"},
      {"cpp", "native/engine.cpp", "<vector>", ""},
      {"go", "cmd/main.go", "example.com/fx/pkg/lib", "pkg/lib/lib.go"},
      {"rust", "rs/src/main.rs", "util", "rs/src/util.rs"},
      {"rust", "rs/src/main.rs", "crate::net::Client", "rs/src/net/mod.rs"},
      {"csharp", "cs/Other.cs", "My.App", "cs/Thing.cs"},
  };
  // value_or("") turns nullopt into the table's marker for unresolved, and the module labels any
  // failure.
  for (const auto& c : cases)
    EXPECT_EQ(r.resolve(c.language, c.from, c.module).value_or(""), c.resolved) << c.module;
  // os is external, ./missing is relative and so never external, and crate::gone stays local by
  // Rust's rules though unresolved.
  EXPECT_TRUE(Resolver::is_external("python", "os"));
  EXPECT_FALSE(Resolver::is_external("typescript", "./missing"));
  EXPECT_FALSE(Resolver::is_external("rust", "crate::gone"));
}

// Manifests and build files shape resolution wherever they sit, as does a C# source through the
// namespace it declares; ordinary sources, docs and a lock file do not.
TEST(Imports, LanguageRulesSayWhatAChangeAffectsAndHowDependenciesCount) {
  struct Case {
    const char* path;
    bool shapes;  // a change to it can change how other files' imports resolve
  };
  const Case cases[] = {
      {"go.mod", true},
      {"svc/go.mod", true},
      {"crates/a/Cargo.toml", true},
      {"web/tsconfig.json", true},
      {"src/App/Thing.cs", true},
      {"deps/lib/CMakeLists.txt", true},
      {"src/Makefile", true},
      {"main.go", false},
      {"src/app.py", false},
      {"README.md", false},
      {"Cargo.lock", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes_resolution(c.path), c.shapes) << c.path;
  // Python counts an external module by its first dotted part; the TypeScript and Java names here
  // come back whole.
  EXPECT_EQ(external_package("python", "flask.Flask"), "flask");
  EXPECT_EQ(external_package("python", "os"), "os");
  EXPECT_EQ(external_package("typescript", "@scope/pkg/sub"), "@scope/pkg/sub");
  EXPECT_EQ(external_package("java", "org.springframework.Bean"), "org.springframework.Bean");
}

}  // namespace
}  // namespace talmeq_ostrel::imports
