// ctags runs and the symbols made of their tags: kinds, tag lines, qualified names, option files.

#include "talmeq_ostrel/index/ctags.hpp"

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/lang/common/backtick_names.hpp"
#include "talmeq_ostrel/lang/languages.hpp"

namespace talmeq_ostrel::ctags {
namespace {

using plovet::testing::TempDir;
using plovet::testing::write_file;

// A batch that hangs is killed after a time that follows its size: a small batch holds the
// writers' lock for about a minute, not ten.
TEST(Ctags, ABatchsTimeOutFollowsItsSize) {
  using std::chrono::seconds;
  // Both a zero-byte batch and a 100 KiB batch get the same 60 seconds, so small batches share one
  // floor and are not timed by their size.
  EXPECT_EQ(batch_timeout(0), seconds(60));
  EXPECT_EQ(batch_timeout(100 * 1024), seconds(60));
  // 64 MiB, shifted in std::uintmax_t, must give 256 seconds on top of the 60-second floor; this
  // pins how the timeout grows past that floor.
  EXPECT_EQ(batch_timeout(std::uintmax_t{64} << 20), seconds(60 + 256));
  // Only an upper bound is checked at 16 MiB: any timeout under three minutes passes.
  EXPECT_LT(batch_timeout(std::uintmax_t{16} << 20), std::chrono::minutes(3));
}

// Each case names ctags' kind, the language, the kind of the enclosing scope, and the kind the
// tool should report.
TEST(Ctags, NormalisesKinds) {
  struct Case {
    const char* kind;
    const char* language;
    const char* scope_kind;
    const char* expected;
  };
  // The same ctags kind can map differently: Go's "func" is a function under a package but a
  // method under a struct, and "member" is a method in Python but a field in C++.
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
      {"enumerator", "C", "enum", "constant"},
      {"enumConstant", "Java", "enum", "constant"},
      {"anonMember", "Go", "struct", "field"},
      // Kinds without a counterpart keep ctags' name.
      {"annotation", "Java", "", "annotation"},
      {"implementation", "Rust", "", "implementation"},
      {"event", "C#", "class", "event"},
      {"table", "SQL", "", "table"},
  };
  // The kind and language are streamed after the check so a failing case names itself.
  for (const auto& c : cases)
    EXPECT_EQ(normalise_kind(c.kind, c.language, c.scope_kind), c.expected)
        << c.kind << " " << c.language;
}

TEST(Ctags, ReadsTagLinesAndSkipsEverythingElse) {
  auto tag = parse_tag_line(
      R"({"_type": "tag", "name": "Caf\u00e9", "path": "./a \"b\".py", "language": "Python",)"
      R"( "line": 3, "kind": "class", "scope": "m", "scopeKind": "module", "end": 9,)"
      R"( "inherits": "Base, Mixin", "extra": {"line": 99, "name": "nested"}, "roles": ["def"]})");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->name, "Caf\u00e9");
  EXPECT_EQ(tag->path, "./a \"b\".py");
  EXPECT_EQ(tag->language, "Python");
  // 3, not the 99 from the nested object, because only top-level members are taken.
  EXPECT_EQ(tag->line, 3);
  EXPECT_EQ(tag->end, 9);
  EXPECT_EQ(tag->kind, "class");
  EXPECT_EQ(tag->scope_kind, "module");
  EXPECT_EQ(tag->inherits, "Base, Mixin");
  // A member the line does not have leaves its field empty.
  EXPECT_EQ(tag->signature, "");

  // Each must give no tag: a "ptag" type, no "_type" at all, an unclosed object, two objects on
  // one line, an array at the top, a plain warning line and an empty line.
  const char* not_tags[] = {
      R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0"})",
      R"({"name": "x", "line": 1})",
      R"({"_type": "tag", "name": "x")",
      R"({"_type": "tag"} {"_type": "tag"})",
      R"(["_type", "tag"])",
      "ctags: Warning: cannot open input file",
      "",
  };
  // The line is streamed so a failure shows which input was taken as a tag.
  for (const char* line : not_tags) EXPECT_FALSE(parse_tag_line(line)) << line;

  // A line number of the wrong type or out of range counts as absent.
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": "3"})")->line);
  // 4294967296 is above INT_MAX, so number_unsigned skips the field; in the line above a string
  // "3" has no text field under "line", and below 2.5 reaches only number_float.
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": 4294967296})")->line);
  EXPECT_FALSE(parse_tag_line(R"({"_type": "tag", "name": "x", "line": 2.5})")->line);
}

// Lines of plain text and numbers, which the common lines are, read as JSON reads them: each
// escape, every blank JSON allows, numbers by their JSON form, and nothing after the object.
TEST(Ctags, PlainLinesAreReadAsJson) {
  // Every case must come out as the JSON library would read it, whether the plain reader settles
  // it or says "unsure" and hands it on.
  struct Case {
    const char* line;
    std::optional<std::string> name;  // nullopt: not a tag
    std::optional<int> number;        // the line number
  };
  // Traces: 123456789 has nine digits and is read directly; 1234567890 has ten, so read_number
  // refuses and the library sets it; 1e2 and 012 are left to the library, which gives no line for
  // 1e2 and rejects 012; a trailing "{}", "tru", "\q" and a raw tab (byte below 0x20) all fall to
  // the library and fail; with "_type" given twice the later "ptag" wins, so it is no tag.
  const Case cases[] = {
      {R"({"_type": "tag", "name": "a\"b\\c\/d\te\n", "line": 7, "file": true, "x": null})",
       "a\"b\\c/d\te\n", 7},
      {" \t{ \"_type\" : \"tag\" ,\"name\":\"x\",\"line\":123456789 } \r\n", "x", 123456789},
      {R"({"_type": "tag", "name": "x", "line": 1234567890})", "x", 1234567890},
      {R"({"_type": "tag", "name": "x", "line": -0, "end": -12})", "x", 0},
      {R"({"_type": "tag", "name": "x", "line": 1e2})", "x", std::nullopt},
      {R"({"_type": "tag", "name": "x", "line": 012})", std::nullopt, std::nullopt},
      {R"({"_type": "tag", "name": "x", "line": 1} {})", std::nullopt, std::nullopt},
      {R"({"_type": "tag", "name": "x", "line": tru})", std::nullopt, std::nullopt},
      {R"({"_type": "tag", "name": "x\q", "line": 1})", std::nullopt, std::nullopt},
      {"{\"_type\": \"tag\", \"name\": \"x\ty\", \"line\": 1}", std::nullopt, std::nullopt},
      {R"({"_type": "tag", "_type": "ptag", "name": "x"})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Tag> tag = parse_tag_line(c.line);
    // Asserted, not expected, so a wrong verdict stops the case before *c.name is read.
    ASSERT_EQ(tag.has_value(), c.name.has_value());
    if (!tag) continue;
    EXPECT_EQ(tag->name, *c.name);
    // Compares the optional line with the expected one, so an absent line must match nullopt and
    // not zero.
    EXPECT_EQ(tag->line, c.number);
  }
  // A negative number such as -12 is kept in "end", not dropped.
  EXPECT_EQ(parse_tag_line(R"({"_type": "tag", "name": "x", "end": -12})")->end, -12);
}

// Every tag claims the language "X", so the different qualified names below can only come from the
// path and language given to symbols_from_tags.
TEST(Ctags, QualifiesNamesByTheRuleOfEachLanguage) {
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
  // Java: the package tag's name prefixes the class and the class scope prefixes the method.
  EXPECT_EQ(fqns(symbols_from_tags({tag("com.acme", "package", 1), tag("Order", "class", 3),
                                    tag("find", "method", 4, "Order", "class")},
                                   "src/com/acme/Order.java", "java")),
            (V{"com.acme", "com.acme.Order", "com.acme.Order.find"}));
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("Svc", "class", 1), tag("run", "function", 2, "Svc", "class")},
                             "src/app/__init__.py", "python")),
      (V{"src.app.Svc", "src.app.Svc.run"}));
  // C++: the scope already reads "eng::Engine" and the name is joined to it with "::".
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("run", "function", 1, "eng::Engine", "class")}, "x.cpp", "cpp")),
      (V{"eng::Engine::run"}));
  // Go: the path gives "cmd.tool.main" and the scope "main.T" adds only "T", so "main" does not
  // appear twice.
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("M", "func", 2, "main.T", "struct")}, "cmd/tool/main.go", "go")),
      (V{"cmd.tool.main.T.M"}));
  // C#: the namespace scope qualifies the class and the path a/C.cs adds nothing.
  EXPECT_EQ(
      fqns(symbols_from_tags({tag("C", "class", 1, "My.App", "namespace")}, "a/C.cs", "csharp")),
      (V{"My.App.C"}));
  // TypeScript: the path without its extension, in dots, comes before the class scope.
  EXPECT_EQ(fqns(symbols_from_tags({tag("area", "method", 2, "Circle", "class")}, "web/shapes.ts",
                                   "typescript")),
            (V{"web.shapes.Circle.area"}));
}

// "-b.py" would read as an option if ctags got it bare, and the repository's .ctags.d file would
// drop every Python file if ctags read it; the results show neither happens.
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
  Runner runner(dir.path(), {"a.py", "-b.py", "c.py"}, langs, 2);
  ASSERT_TRUE(runner.available());
  std::map<std::string, std::vector<Symbol>> symbols;
  // Batches are drained until next() gives nothing; emplace's second flag checks that no path is
  // reported twice.
  while (auto batch = runner.next()) {
    EXPECT_TRUE(batch->ok);
    for (auto& [path, list] : batch->files) EXPECT_TRUE(symbols.emplace(path, list).second);
  }
  // Once drained, next() keeps returning nothing.
  EXPECT_FALSE(runner.next());
  // a.py yields the class Alpha, named "a.Alpha" from its path with Base as its parent, and its
  // method go.
  ASSERT_EQ(symbols["a.py"].size(), 2u);
  EXPECT_EQ(symbols["a.py"][0].fqn, "a.Alpha");
  EXPECT_EQ(symbols["a.py"][0].inherits, std::vector<std::string>{"Base"});
  EXPECT_EQ(symbols["a.py"][1].kind, "method");
  ASSERT_EQ(symbols["-b.py"].size(), 1u);
  EXPECT_EQ(symbols["-b.py"][0].name, "beta");
  EXPECT_EQ(symbols["c.py"].size(), 1u);
}

// ready() says whether next() would return at once: not while the only batch's ctags still runs
// (here a ctags that waits for a file to appear), and from the moment the batch is finished
// until every batch is handed over.
TEST(Ctags, ReadyTellsWhetherNextWouldWait) {
  // The test puts a wrapper named ctags first on PATH, which loops until the file "go" exists and
  // then runs the real ctags with the same arguments.
  auto real = find_ctags();
  if (!real) GTEST_SKIP() << "ctags is not installed";
  TempDir dir;
  write_file(dir / "a.py", "def alpha():\n    pass\n");
  fs::path go = dir / "go";
  write_file(dir / "bin/ctags", "#!/bin/sh\nwhile [ ! -e '" + go.string() +
                                    "' ]; do sleep 0.05; done\nexec " + *real + " \"$@\"\n");
  // owner_all makes the wrapper executable for the owner.
  fs::permissions(dir / "bin/ctags", fs::perms::owner_all);
  plovet::testing::EnvGuard path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  Runner runner(dir.path(), {"a.py"}, {{"a.py", "python"}}, 1);
  // "go" does not exist yet, so the wrapper is still looping and the only batch cannot be
  // finished.
  EXPECT_FALSE(runner.ready());
  write_file(go, "");
  while (!runner.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto batch = runner.next();
  ASSERT_TRUE(batch);
  EXPECT_TRUE(batch->ok);
  ASSERT_EQ(batch->files.size(), 1u);
  EXPECT_EQ(batch->files[0].first, "a.py");
  // Still ready after the last batch is handed over, because the next call returns at once with
  // nothing.
  EXPECT_TRUE(runner.ready());
  EXPECT_FALSE(runner.next());
}

// The symbols the Runner finds in `files` (written into `dir` first), by path.
std::map<std::string, std::vector<Symbol>> tag_files(
    const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  // The language of each file comes from languages::language_of on its path, as it would in a real
  // refresh.
  std::unordered_map<std::string, std::string> langs;
  std::vector<std::string> paths;
  for (const auto& [path, text] : files) {
    write_file(dir / path, text);
    paths.push_back(path);
    langs[path] = languages::language_of(path);
  }
  Runner runner(dir.path(), paths, langs, 2);
  std::map<std::string, std::vector<Symbol>> symbols;
  while (auto batch = runner.next())
    for (auto& [path, list] : batch->files) symbols[path] = list;
  return symbols;
}

std::vector<std::string> names_of(const std::vector<Symbol>& symbols) {
  std::vector<std::string> out;
  for (const auto& s : symbols) out.push_back(s.name);
  return out;
}

// Each of these extensions must reach a ctags parser and give the listed symbols, not be skipped.
TEST(Ctags, EveryLanguageTableExtensionOfAParsedLanguageIsParsed) {
  if (!find_ctags()) GTEST_SKIP() << "ctags is not installed";
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files{
      {"web/App.tsx",
       "interface Props { name: string }\nexport function Hello(p: Props) {\n"
       "  return <div>{p.name}</div>;\n}\n"},
      {"web/util.mts", "export function fromMts(): number { return 1; }\n"},
      {"web/util.cts", "export function fromCts(): number { return 1; }\n"},
      {"web/view.jsx", "export function View() { return <p/>; }\n"},
      {"web/esm.mjs", "export function fromMjs() {}\n"},
      {"web/common.cjs", "function fromCjs() {}\nmodule.exports = { fromCjs };\n"},
      {"pkg/stub.pyi", "def from_stub(x: int) -> str: ...\n"},
  };
  auto symbols = tag_files(dir, files);
  using V = std::vector<std::string>;
  // The interface, its member "name" and the function, in that order.
  EXPECT_EQ(names_of(symbols["web/App.tsx"]), (V{"Props", "name", "Hello"}));
  EXPECT_EQ(names_of(symbols["web/util.mts"]), V{"fromMts"});
  EXPECT_EQ(names_of(symbols["web/util.cts"]), V{"fromCts"});
  EXPECT_EQ(names_of(symbols["web/view.jsx"]), V{"View"});
  EXPECT_EQ(names_of(symbols["web/esm.mjs"]), V{"fromMjs"});
  EXPECT_EQ(names_of(symbols["pkg/stub.pyi"]), V{"from_stub"});
  // Only the first symbol of the CommonJS file is checked.
  ASSERT_FALSE(symbols["web/common.cjs"].empty());
  EXPECT_EQ(symbols["web/common.cjs"][0].name, "fromCjs");
}

// Exactly these five programming languages have no parser; build.gradle is shown to map to groovy,
// one of them.
TEST(Ctags, LanguagesWithoutAParserAreKnownAsSuch) {
  using V = std::vector<std::string>;
  V without;
  for (auto language : languages::programming_languages())
    if (parser_of(language).empty()) without.emplace_back(language);
  EXPECT_EQ(without, (V{"scala", "swift", "vue", "svelte", "groovy"}));
  EXPECT_EQ(languages::language_of("build.gradle"), "groovy");
}

// For each language of the language table that ctags parses: ctags knows the parser, and every
// kind it reports (enabled, not only a reference) becomes a symbol kind: the tool's own where one
// fits (the table), ctags' name otherwise.
TEST(Ctags, NoKindCtagsReportsIsDropped) {
  // The table lists only renamed kinds; a kind missing from it must keep ctags' own name.
  auto program = find_ctags();
  if (!program) GTEST_SKIP() << "ctags is not installed";
  // "parser:kind" -> the tool's kind, for every kind that is renamed; all others keep their name.
  const std::map<std::string, std::string> renamed = {
      {"C:macro", "constant"},
      {"C:enumerator", "constant"},
      {"C:member", "field"},
      {"C:struct", "class"},
      {"C:typedef", "type"},
      {"C:union", "class"},
      {"C#:macro", "constant"},
      {"C#:enumerator", "constant"},
      {"C#:property", "field"},
      {"C#:struct", "class"},
      {"C#:typedef", "type"},
      {"C++:macro", "constant"},
      {"C++:enumerator", "constant"},
      {"C++:member", "field"},
      {"C++:struct", "class"},
      {"C++:typedef", "type"},
      {"C++:union", "class"},
      {"Elixir:macro", "constant"},
      {"Elixir:protocol", "interface"},
      {"Elixir:record", "class"},
      {"Erlang:macro", "constant"},
      {"Erlang:record", "class"},
      {"Go:anonMember", "field"},
      {"Go:talias", "type"},
      {"Go:const", "constant"},
      {"Go:func", "function"},
      {"Go:member", "field"},
      {"Go:methodSpec", "method"},
      {"Go:struct", "class"},
      {"Go:var", "variable"},
      {"Java:enumConstant", "constant"},
      {"JavaScript:getter", "method"},
      {"JavaScript:setter", "method"},
      {"JavaScript:property", "field"},
      {"JavaScript:generator", "function"},
      {"Kotlin:typealias", "type"},
      {"Kotlin:object", "class"},
      {"PHP:alias", "type"},
      {"PHP:define", "constant"},
      {"PHP:trait", "interface"},
      {"Perl:subroutine", "function"},
      {"Python:member", "method"},
      {"R:globalVar", "variable"},
      {"R:functionVar", "variable"},
      {"Ruby:singletonMethod", "method"},
      {"Ruby:alias", "type"},
      {"Rust:macro", "constant"},
      {"Rust:enumerator", "constant"},
      {"Rust:struct", "class"},
      {"Rust:typedef", "type"},
      {"Sh:alias", "type"},
      {"TypeScript:generator", "function"},
      {"TypeScript:alias", "type"},
      {"TypeScript:enumerator", "constant"},
      {"TypeScript:property", "field"},
  };
  // Every "parser:kind" ctags reports as enabled and not only a reference, over all parsed
  // languages.
  std::set<std::string> reported;
  for (auto language : languages::programming_languages()) {
    std::string parser(parser_of(language));
    if (parser.empty()) continue;
    // --options=NONE keeps option files out, so the kinds listed are ctags' own defaults.
    auto r =
        plovet::base::process::run({*program, "--options=NONE", "--list-kinds-full=" + parser}, {});
    ASSERT_TRUE(r.ok()) << parser << ": " << r.err;
    std::istringstream rows(r.out);
    std::string row;
    int kinds = 0;
    while (std::getline(rows, row)) {
      // Rows starting with "#" are the header.
      if (row.starts_with("#")) continue;
      std::istringstream fields(row);
      std::string letter, name, enabled, refonly;
      // The first four whitespace-separated columns are taken as letter, name, enabled and
      // reference-only.
      fields >> letter >> name >> enabled >> refonly;
      if (enabled != "yes" || refonly != "no") continue;
      ++kinds;
      std::string key = parser + ":" + name;
      reported.insert(key);
      auto it = renamed.find(key);
      // normalise_kind is given the parser name as the language and no scope kind.
      EXPECT_EQ(normalise_kind(name, parser, ""), it == renamed.end() ? name : it->second) << key;
    }
    // A parser that lists no usable kinds fails here.
    EXPECT_GT(kinds, 0) << parser;
  }
  // Every renamed entry must be a kind ctags actually reports, so the table holds no stale
  // entries.
  for (const auto& [key, kind] : renamed) EXPECT_TRUE(reported.count(key)) << key;
}

TEST(Ctags, JavaAnnotationsAndEnumConstantsAreSymbols) {
  if (!find_ctags()) GTEST_SKIP() << "ctags is not installed";
  TempDir dir;
  auto symbols = tag_files(
      dir, {{"src/com/acme/Boot.java",
             "package com.acme;\n\npublic @interface BootApplication {\n  String value();\n}\n\n"
             "enum Color { RED, GREEN }\n"}});
  std::vector<std::string> kinds;
  for (const auto& s : symbols["src/com/acme/Boot.java"]) kinds.push_back(s.name + " " + s.kind);
  // The package, the annotation type and its element, the enum and both constants, in file order.
  EXPECT_EQ(kinds, (std::vector<std::string>{"com.acme package", "BootApplication annotation",
                                             "value method", "Color enum", "RED constant",
                                             "GREEN constant"}));
}

TEST(Ctags, GarbledNamesTakeTheNameBetweenBackticksOrAreLeftOut) {
  auto tag = [](std::string name, int line) {
    Tag t;
    t.name = std::move(name);
    t.path = "./src/T.kt";
    t.line = line;
    t.kind = "method";
    return t;
  };
  std::vector<Tag> tags{
      tag("./src/T.kt", 2), tag("x\x01\x7f", 3), tag("src/T.kt", 4), tag("plain", 5),
      tag("./src/T.kt", 9), tag("_b_c_", 6),     tag("", 6)};
  std::string text =
      "class T {\n  @Test fun `adds two numbers`() {}\n  fun `with (parens)`() {}\n"
      "  fun noBackticks() {}\n  fun plain() {}\n  val `a` = `b c`\n}\n";
  mend_names(tags, "src/T.kt", text);
  std::vector<std::string> names;
  for (const auto& t : tags) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"adds two numbers", "with (parens)", "", "plain", "",
                                             "b c", "a"}));
  // The copy ctags reads: same length, same lines, identifiers in place of the backticks.
  std::string plain = plain_backticks(text);
  // Same length, so line numbers and offsets of the copy match the original.
  EXPECT_EQ(plain.size(), text.size());
  EXPECT_NE(plain.find("fun _adds_two_numbers_() {}"), std::string::npos);
  EXPECT_NE(plain.find("val _a_ = _b_c_\n"), std::string::npos);
  // A lone backtick with no closing one on its line is left as it is; `x` on the next line becomes
  // _x_.
  EXPECT_EQ(plain_backticks("one ` alone\n`x`"), "one ` alone\n_x_");
  // A tag whose name stays empty gives no symbol.
  EXPECT_TRUE(symbols_from_tags({tag("", 1)}, "src/T.kt", "kotlin").empty());
}

// Six alike Kotlin files are tagged twice in one folder and the names of each file must match
// between runs.
TEST(Ctags, KotlinNamesInBackticksAreTheSameFromRunToRun) {
  if (!find_ctags()) GTEST_SKIP() << "ctags is not installed";
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 6; ++i)
    files.emplace_back("src/test/kotlin/T" + std::to_string(i) + "Test.kt",
                       "package p\n\nclass T" + std::to_string(i) +
                           "Test {\n  @Test\n  fun `adds two numbers`() {\n  }\n"
                           "  @Test fun `returns 0 when empty`() {}\n  fun plain() {}\n}\n");
  TempDir dir;
  auto first = tag_files(dir, files);
  auto second = tag_files(dir, files);
  using V = std::vector<std::string>;
  for (const auto& [path, text] : files) {
    EXPECT_EQ(names_of(first[path]), names_of(second[path])) << path;
    V names = names_of(first[path]);
    // Five names per file; only the last three, the backtick and plain functions, are checked by
    // value.
    ASSERT_EQ(names.size(), 5u) << path << ": " << testing::PrintToString(names);
    EXPECT_EQ(V(names.begin() + 2, names.end()),
              (V{"adds two numbers", "returns 0 when empty", "plain"}));
  }
}

}  // namespace
}  // namespace talmeq_ostrel::ctags
