/*
 * Tests the ctags layer stage by stage. Kinds are normalised, single JSON output lines are parsed
 * into tags, and fully qualified names are built by each language's rule. A last test runs a real
 * ctags over a temporary tree and is skipped when no ctags program is found. Only that last test
 * needs ctags installed.
 */
#include "talmeq_ostrel/ctags.hpp"

#include <map>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace talmeq_ostrel::ctags {
namespace {

using plovet::testing::TempDir;
using plovet::testing::write_file;

// Kind depends on language and enclosing scope. "member" is a method in Python but a field in C++,
// and a Go "func" is a method only inside a struct. Prototype, local and chapter are dropped as
// "".
TEST(Ctags, NormalisesKinds) {
  struct Case {
    const char* kind;
    const char* language;
    const char* scope_kind;
    const char* expected;
  };
  const Case cases[] = {
      {"struct", "C++", "", "class"},
      {"trait", "Scala", "", "interface"},
      {"typedef", "C", "", "type"},
      {"alias", "TypeScript", "", "type"},
      {"func", "Go", "package", "function"},
      {"func", "Go", "struct", "method"},
      {"function", "C++", "class", "method"},
      {"member", "Python", "class", "method"},
      {"member", "C++", "class", "field"},
      {"prototype", "C", "", ""},
      {"local", "C", "", ""},
      {"implementation", "Rust", "", "implementation"},
      {"chapter", "Markdown", "", ""},
      {"enumerator", "C", "enum", "constant"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalise_kind(c.kind, c.language, c.scope_kind), c.expected)
        << c.kind << " " << c.language;
}

// A full tag line must parse with its JSON escapes in name and path decoded. The nested "extra"
// object's own line and name must not replace the top-level ones, and a signature absent from the
// line reads as "".
TEST(Ctags, ReadsTagLinesAndSkipsEverythingElse) {
  auto tag = parse_tag_line(
      R"({"_type": "tag", "name": "Caf\u00e9", "path": "./a \"b\".py", "language": "Python",)"
      R"( "line": 3, "kind": "class", "scope": "m", "scopeKind": "module", "end": 9,)"
      R"( "inherits": "Base, Mixin", "extra": {"line": 99, "name": "nested"}, "roles": ["def"]})");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->name, "Caf\u00e9");
  EXPECT_EQ(tag->path, "./a \"b\".py");
  EXPECT_EQ(tag->language, "Python");
  EXPECT_EQ(tag->line, 3);
  EXPECT_EQ(tag->end, 9);
  EXPECT_EQ(tag->kind, "class");
  EXPECT_EQ(tag->scope_kind, "module");
  EXPECT_EQ(tag->inherits, "Base, Mixin");
  EXPECT_EQ(tag->signature, "");

  // Each of these must be rejected: a non-tag _type, a missing _type, truncated JSON, two objects
  // on one line, a top-level array, ctags' plain-text warnings and an empty line.
  const char* not_tags[] = {
      R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0"})",
      R"({"name": "x", "line": 1})",
      R"({"_type": "tag", "name": "x")",
      R"({"_type": "tag"} {"_type": "tag"})",
      R"(["_type", "tag"])",
      "ctags: Warning: cannot open input file",
      "",
  };
  for (const char* line : not_tags) EXPECT_FALSE(parse_tag_line(line)) << line;

  // A line number of the wrong type or out of range counts as absent.
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": "3"})")->line);
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": 4294967296})")->line);
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": 2.5})")->line);
}

TEST(Ctags, QualifiesNamesByTheRuleOfEachLanguage) {
  // Builds a bare tag. Its language "X" shows that the qualifying rule comes from the language
  // argument of symbols_from_tags, not from the tag.
  auto tag = [](const char* name, const char* kind, int line, const char* scope = "",
                const char* scope_kind = "") {
    Tag t;
    t.name = name;
    t.kind = kind;
    t.line = line;
    t.language = "X";
    t.scope = scope;
    t.scope_kind = scope_kind;
    return t;
  };
  auto fqns = [](const std::vector<Symbol>& symbols) {
    std::vector<std::string> out;
    for (const auto& s : symbols) out.push_back(s.fqn);
    return out;
  };
  using V = std::vector<std::string>;
  // Java qualifies by the package tag's name, so "Order" becomes "com.acme.Order" whatever the
  // file path.
  EXPECT_EQ(fqns(symbols_from_tags({tag("com.acme", "package", 1), tag("Order", "class", 3),
                                    tag("find", "method", 4, "Order", "class")},
                                   "src/com/acme/Order.java", "java")),
            (V{"com.acme", "com.acme.Order", "com.acme.Order.find"}));
  // Python qualifies by the path's folders joined with ".": "src/app/__init__.py" gives "src.app",
  // with __init__ left out.
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("Svc", "class", 1), tag("run", "function", 2, "Svc", "class")},
                             "src/app/__init__.py", "python")),
      (V{"src.app.Svc", "src.app.Svc.run"}));
  // C++ joins scope and name with "::".
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("run", "function", 1, "eng::Engine", "class")}, "x.cpp", "cpp")),
      (V{"eng::Engine::run"}));
  // Go keeps the file name: "cmd/tool/main.go" gives "cmd.tool.main", then the "main.T" scope is
  // appended.
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("M", "func", 2, "main.T", "struct")}, "cmd/tool/main.go", "go")),
      (V{"cmd.tool.main.T.M"}));
  // C# takes its prefix from the namespace scope, not from the path "a/C.cs".
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("C", "class", 1, "My.App", "namespace")}, "a/C.cs", "csharp")),
      (V{"My.App.C"}));
  // TypeScript uses the path without its extension, so "web/shapes.ts" gives "web.shapes".
  EXPECT_EQ(fqns(symbols_from_tags({tag("area", "method", 2, "Circle", "class")}, "web/shapes.ts",
                                   "typescript")),
            (V{"web.shapes.Circle.area"}));
}

// "-b.py" starts with a dash, so passing names on standard input keeps ctags from reading it as an
// option. The .ctags.d file would hide every file if ctags read it.
TEST(Ctags, RunsOverFilesGivenOnStandardInputAndIgnoresRepositoryOptionFiles) {
  if (!find_ctags()) GTEST_SKIP() << "ctags is not installed";
  TempDir dir;
  write_file(dir / "a.py", "class Alpha(Base):\n    def go(self):\n        pass\n");
  write_file(dir / "-b.py", "def beta():\n    pass\n");
  write_file(dir / "c.py", "def gamma():\n    pass\n");
  // An option file in the repository that would drop every Python file.
  write_file(dir / ".ctags.d/drop.ctags", "--exclude=*.py\n");
  std::unordered_map<std::string, std::string> langs{
      {"a.py", "python"}, {"-b.py", "python"}, {"c.py", "python"}};
  // Three files over two parallel runs. next() yields batches until it returns nothing, and
  // emplace fails on a duplicate path, so each file must arrive in exactly one batch.
  Runner runner(dir.path(), {"a.py", "-b.py", "c.py"}, langs, 2);
  ASSERT_TRUE(runner.available());
  std::map<std::string, std::vector<Symbol>> symbols;
  while (auto batch = runner.next()) {
    EXPECT_TRUE(batch->ok);
    for (auto& [path, list] : batch->files) EXPECT_TRUE(symbols.emplace(path, list).second);
  }
  // Once exhausted, the runner stays empty on further calls.
  EXPECT_FALSE(runner.next());
  // a.py holds the class Alpha, qualified by its file name as "a.Alpha" and inheriting "Base", and
  // the method go.
  ASSERT_EQ(symbols["a.py"].size(), 2u);
  EXPECT_EQ(symbols["a.py"][0].fqn, "a.Alpha");
  EXPECT_EQ(symbols["a.py"][0].inherits, std::vector<std::string>{"Base"});
  EXPECT_EQ(symbols["a.py"][1].kind, "method");
  ASSERT_EQ(symbols["-b.py"].size(), 1u);
  EXPECT_EQ(symbols["-b.py"][0].name, "beta");
  EXPECT_EQ(symbols["c.py"].size(), 1u);
}

}  // namespace
}  // namespace talmeq_ostrel::ctags
