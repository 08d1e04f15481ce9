/*
 * Unit tests for the census helpers, each fed plain Values or tallies with no daemon involved.
 * They cover the constant tables, the file-pattern record (extensions, source-only extensions,
 * languages, test-file patterns), both language detectors, test-file naming, and suffix and prefix
 * discovery over symbol names. Table-driven cases compare whole records as compact JSON, so key
 * order and array order are part of what is checked.
 */
#include "plovet/core/census.hpp"

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"

namespace plovet::core::census {
namespace {

using Texts = std::vector<std::string>;

// Adds the language member only when language is not null, so file("a.go") carries no language at
// all.
Value file(std::string path, Value language = nullptr) {
  Value record = {{"path", std::move(path)}};
  if (!language.is_null()) record["language"] = std::move(language);
  return record;
}

Value files_of(std::initializer_list<Value> records) {
  Value list = Value::array();
  for (const auto& r : records) list.push_back(r);
  return list;
}

Value symbols_named(const Texts& names) {
  Value list = Value::array();
  for (const auto& n : names) list.push_back({{"name", n}});
  return list;
}

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

TEST(CensusTablesTest, TablesHoldTheirEntriesInOrder) {
  EXPECT_EQ(PATTERN_SYMBOL_KINDS[0], "class");
  EXPECT_EQ(PATTERN_SYMBOL_KINDS[2], "type");
  EXPECT_EQ(EXT_TO_LANG.front(), (std::pair<std::string_view, std::string_view>{".py", "python"}));
  EXPECT_EQ(EXT_TO_LANG.back(),
            (std::pair<std::string_view, std::string_view>{".svelte", "svelte"}));
  EXPECT_TRUE(std::is_sorted(NON_SOURCE_EXTS.begin(), NON_SOURCE_EXTS.end()));
  EXPECT_EQ(TEST_PATTERNS[4], "*.spec.ts");
  EXPECT_EQ(TEST_PATTERNS[19], "*_test.rb");
  // These limits drive the naming cases below. A pattern needs 2 occurrences, and a piece of 20
  // characters is kept while one of 21 is not.
  EXPECT_EQ(MIN_PATTERN_OCCURRENCES, 2);
  EXPECT_EQ(MIN_PATTERN_LENGTH, 3u);
  EXPECT_EQ(MAX_PATTERN_LENGTH, 20u);
}

// ---------------------------------------------------------------------------------------------
// File patterns and language detection
// ---------------------------------------------------------------------------------------------

struct FilePatternsCase {
  std::string label;
  Value files;
  std::string expected;  // compact JSON of the record
};

TEST(CensusFilePatternsTest, RecordsOfFileLists) {
  // The test_patterns list that is reported whenever no file counts as a test file.
  const std::string fallback =
      R"("test_patterns":["test_*.py","*_test.py","tests.py","*.test.ts","*.spec.ts"])";
  const std::string no_language =
      R"("languages":{"primary":"unknown","detected":[],"distribution":{}})";
  // Extensions are lower-cased and sorted: main.GO and lib.go both give .go. They come from the
  // last path component even after a trailing slash, so dir.d/ gives .d. A dot at the start or at
  // the end yields none: .gitignore, Makefile and "notes." give nothing, while ..foo gives .foo.
  // .md, .json and .yml are left out of source_only, but .ini is kept.
  const FilePatternsCase cases[] = {
      {"empty list", Value::array(),
       R"({"extensions":[],"source_only":[],)" + no_language + "," + fallback +
           R"(,"test_file_count":0})"},
      {"index languages, markdown filtered",
       files_of({file("src/a.go", "go"), file("src/b.go", "go"), file("README.md", "markdown")}),
       R"({"extensions":[".go",".md"],"source_only":[".go"],"languages":{"primary":"go",)"
       R"("detected":["go"],"distribution":{"go":2}},)" +
           fallback + R"(,"test_file_count":0})"},
      {"only non-programming languages are kept, case as given",
       files_of({file("a.json", "JSON"), file("b.json", "JSON"), file("c.yml", "YAML")}),
       R"({"extensions":[".json",".yml"],"source_only":[],"languages":{"primary":"JSON",)"
       R"("detected":["JSON","YAML"],"distribution":{"JSON":2,"YAML":1}},)" +
           fallback + R"(,"test_file_count":0})"},
      {"equal counts keep first appearance",
       files_of({file("a.go", "go"), file("a.rb", "ruby"), file("b.rb", "ruby"), file("b.go", "go"),
                 file("c.go", "Go")}),
       R"({"extensions":[".go",".rb"],"source_only":[".go",".rb"],"languages":{"primary":"go",)"
       R"("detected":["go","ruby","Go"],"distribution":{"go":2,"ruby":2,"Go":1}},)" +
           fallback + R"(,"test_file_count":0})"},
      {"by extension when no record has a language",
       files_of({file("main.GO"), file("lib.go"), file("x.R"), file("y.h")}),
       R"({"extensions":[".go",".h",".r"],"source_only":[".go",".h",".r"],)"
       R"("languages":{"primary":"go","detected":["go","r","c"],)"
       R"("distribution":{"go":2,"r":1,"c":1}},)" +
           fallback + R"(,"test_file_count":0})"},
      {"extension rules",
       files_of({file(".gitignore"), file("Makefile"), file("notes."), file("..foo"),
                 file("archive.tar.gz"), file("settings.ini"), file("src/App.TSX"), file("dir.d/"),
                 file("\u00c4.\u00c4BC")}),
       R"({"extensions":[".d",".foo",".gz",".ini",".tsx",".\u00e4bc"],)"
       R"("source_only":[".d",".foo",".gz",".ini",".tsx",".\u00e4bc"],)"
       R"("languages":{"primary":"typescript","detected":["typescript"],)"
       R"("distribution":{"typescript":1}},)" +
           fallback + R"(,"test_file_count":0})"},
      {"records without a path are skipped, repeated paths count twice",
       files_of({Value{{"language", "go"}}, file(""), Value{{"path", nullptr}},
                 file("tests/test_api.py", "python"), file("tests/test_api.py", "python")}),
       R"({"extensions":[".py"],"source_only":[".py"],"languages":{"primary":"python",)"
       R"("detected":["python"],"distribution":{"python":2}},"test_patterns":["test_*.py"],)"
       R"("test_file_count":2})"},
      {"test files by name only, patterns sorted",
       files_of({file("test_a.py"), file("pkg/b_test.go"), file("CTest.cs"),
                 file("test/helpers.py"), file("web/app.test.tsx")}),
       R"({"extensions":[".cs",".go",".py",".tsx"],"source_only":[".cs",".go",".py",".tsx"],)"
       R"("languages":{"primary":"python","detected":["python","go","csharp","typescript"],)"
       R"("distribution":{"python":2,"go":1,"csharp":1,"typescript":1}},)"
       R"("test_patterns":["*.test.tsx","*Test.cs","*_test.go","test_*.py"],)"
       R"("test_file_count":4})"},
  };
  // Language names keep their case, so "Go" is counted apart from "go". go beats ruby, both at 2,
  // only because it appears first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(_extract_file_patterns(c.files).dump(-1, ' ', true), c.expected);
  }
}

// Once any record carries a language, only those records are counted. a.py and b.py add nothing,
// and python is absent even though their extensions would detect it.
TEST(CensusFilePatternsTest, FilesWithoutLanguageCountForNoneOnceOneHasOne) {
  const Value result =
      _extract_file_patterns(files_of({file("a.py"), file("b.py"), file("c.rs", "rust")}));
  EXPECT_EQ(result["languages"]["distribution"], Value({{"rust", 1}}));
}

TEST(CensusFilePatternsTest, BadRecordsFail) {
  const Value bad[] = {
      Value::object(),
      files_of({"a.py"}),
      files_of({Value{{"path", 7}}}),
      files_of({file("a.py", 5)}),
      files_of({file("a.py", Value::array({"go"}))}),
  };
  // Each input breaks one rule: the list is not an array, a record is not an object, the path is
  // not text, or the language is neither text nor unset.
  for (const auto& files : bad) {
    SCOPED_TRACE(files.dump());
    EXPECT_THROW(_extract_file_patterns(files), base::TypeError);
  }
  // Values that count as unset are skipped, whatever their type.
  EXPECT_NO_THROW(_extract_file_patterns(files_of({Value{{"path", 0}}, file("a.py", false)})));
}

TEST(CensusLanguagesTest, DetectorsOnTallies) {
  base::Tally index_langs;
  EXPECT_EQ(_detect_languages_from_index(index_langs).dump(),
            R"({"primary":"unknown","detected":[],"distribution":{}})");
  index_langs.add("Markdown", 5);
  index_langs.add("Kotlin", 1);
  index_langs.add("Dockerfile", 9);
  EXPECT_EQ(_detect_languages_from_index(index_langs).dump(),
            R"({"primary":"Kotlin","detected":["Kotlin"],"distribution":{"Kotlin":1}})");

  base::Tally exts;
  exts.add(".md", 4);
  exts.add(".proto", 3);
  EXPECT_EQ(_detect_all_languages(exts).dump(),
            R"({"primary":"unknown","detected":[],"distribution":{}})");
  exts.add(".hpp", 1);
  exts.add(".PY", 2);
  exts.add(".cc", 1);
  exts.add(".pyi", 1);
  EXPECT_EQ(_detect_all_languages(exts).dump(),
            R"({"primary":"python","detected":["python","cpp"],)"
            R"("distribution":{"python":3,"cpp":2}})");
}

// ---------------------------------------------------------------------------------------------
// Test-file patterns
// ---------------------------------------------------------------------------------------------

TEST(CensusTestFilesTest, IsTestFile) {
  // Matching is case-sensitive and covers the whole name. Test_models.py and footest.java fail,
  // and a trailing .bak or .orig spoils a match. tests.py matches only exactly, so xtests.py
  // fails, while Test.java passes with nothing before Test.
  const std::pair<std::string, bool> cases[] = {
      {"test_models.py", true},
      {"models_test.py", true},
      {"tests.py", true},
      {"app.test.tsx", true},
      {"FooTest.java", true},
      {"FooTests.java", true},
      {"user_spec.rb", true},
      {"Test.java", true},
      {"a_test.go", true},
      {"x.spec.jsx", true},
      {"test_.py", true},
      {"test_\u00e9.py", true},
      {"conftest.py", false},
      {"test_models.txt", false},
      {"app.tests.ts", false},
      {"Test_models.py", false},
      {"footest.java", false},
      {"tests", false},
      {"helpers.py", false},
      {"", false},
      {"xtests.py", false},
      {"a.test.ts.bak", false},
      {"test_models.py.orig", false},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(_is_test_file(name), expected);
  }
}

struct DetectCase {
  Texts paths;
  Texts patterns;
};

TEST(CensusTestFilesTest, DetectTestPatterns) {
  const DetectCase cases[] = {
      {{}, {}},
      {{"test_a.py", "b_test.go", "CTest.cs"}, {"*Test.cs", "*_test.go", "test_*.py"}},
      {{"test_helpers_test.py"}, {"test_*.py"}},
      {{"models_test.py"}, {"*_test.py"}},
      {{"tests.py"}, {}},
      {{"app.test.tsx"}, {"*.test.tsx"}},
      {{"a.test.spec.ts"}, {"*.test.ts"}},
      {{"b.spec.js"}, {"*.spec.js"}},
      {{"odd.test."}, {"*.test."}},
      {{"x.test.y_test.go"}, {"*.test.go", "*_test.go"}},
      {{"Test.java"}, {"*Test.java"}},
      {{"FooTests.java", "FooSpec.java", "BarTests.cs"},
       {"*Spec.java", "*Tests.cs", "*Tests.java"}},
      {{"lib_test.rs", "user_spec.rb", "user_test.rb"}, {"*_spec.rb", "*_test.rb", "*_test.rs"}},
      {{"footest.java"}, {}},
      {{"a/test_x.py", "b/c/test_y.py", "test_z.py"}, {"test_*.py"}},
      // Only the last component counts; a trailing separator is ignored.
      {{"test_dir/helpers.py", "pkg/test_a.py/"}, {"test_*.py"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.paths));
    EXPECT_EQ(_detect_test_patterns(c.paths), c.patterns);
  }
}

// ---------------------------------------------------------------------------------------------
// Naming patterns
// ---------------------------------------------------------------------------------------------

TEST(CensusNamingTest, SplitIsTheSharedOne) {
  // A run of capitals stays whole as an acronym before a capitalised word (JSON, then Response).
  // In SQL_Query, only Query is returned.
  EXPECT_EQ(_split_pascal_case("getJSONResponseCode"), (Texts{"get", "JSON", "Response", "Code"}));
  EXPECT_EQ(_split_pascal_case("SQL_Query"), Texts{"Query"});
}

TEST(CensusNamingTest, SuffixAndPrefix) {
  // w20 is 20 characters and w21 is 21, on either side of MAX_PATTERN_LENGTH.
  const std::string w20 = "A" + std::string(19, 'b');
  const std::string w21 = "A" + std::string(20, 'b');
  // FileIO has no suffix because IO is under three characters, yet IFoo keeps the one-letter
  // prefix I. A lower-case or digit start (aValue, 3DModel) or a leading acronym (IOError, ABFoo)
  // gives no prefix. One-word names give neither, and user_account_id gives the prefix user but no
  // suffix.
  const std::tuple<std::string, std::optional<std::string>, std::optional<std::string>> cases[] = {
      // name, suffix, prefix
      {"UserService", "Service", "User"},
      {"FileIO", std::nullopt, "File"},
      {"UserDTO", "DTO", "User"},
      {"Foo" + w20, w20, "Foo"},
      {"Foo" + w21, std::nullopt, "Foo"},
      {w20 + "Foo", "Foo", w20},
      {w21 + "Foo", "Foo", std::nullopt},
      {"IFoo", "Foo", "I"},
      {"aValue", "Value", std::nullopt},
      {"3DModel", "Model", std::nullopt},
      {"IOError", "Error", std::nullopt},
      {"ABFoo", "Foo", std::nullopt},
      {"CONSTANT", std::nullopt, std::nullopt},
      {"Foo", std::nullopt, std::nullopt},
      {"MAX_VALUE", std::nullopt, std::nullopt},
      {"user_account_id", std::nullopt, "user"},
  };
  for (const auto& [name, suffix, prefix] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(_extract_suffix(name), suffix);
    EXPECT_EQ(_extract_prefix(name), prefix);
  }
}

struct PatternsCase {
  std::string label;
  Value symbols;
  std::string expected;
};

TEST(CensusNamingTest, ComponentPatterns) {
  Texts distinct25;
  std::string counts20;
  for (int i = 0; i < 25; ++i) {
    // FooAxx to FooYxx give 25 suffixes seen once each, so none reaches two occurrences and
    // suffixes stays empty. counts20 spells the first 20 of them, the only ones that suffix_counts
    // keeps.
    distinct25.push_back("Foo" + std::string(1, static_cast<char>('A' + i)) + "xx");
    if (i < 20) counts20 += std::string(i ? "," : "") + "\"" + distinct25.back().substr(3) + "\":1";
  }
  // Service twice at the end, after 20 words counted twice each.
  Texts crowded;
  // Each of the 20 suffixes Bara to Bart gets two names, one Foo and one Baz, and Service follows
  // twice, last. All 21 qualify as suffixes, but suffix_counts keeps 20, and ties go to first
  // appearance, so Service is the one left out.
  std::string top20;
  for (int i = 0; i < 20; ++i) {
    const std::string word = "Bar" + std::string(1, static_cast<char>('a' + i));
    crowded.push_back("Foo" + word);
    crowded.push_back("Baz" + word);
    top20 += std::string(i ? "," : "") + "\"" + word + "\":2";
  }
  crowded.push_back("UserService");
  crowded.push_back("OrderService");
  const PatternsCase cases[] = {
      {"no symbols", Value::array(),
       R"({"suffixes":[],"prefixes":[],"suffix_counts":{},"prefix_counts":{},)"
       R"("total_analyzed":0})"},
      {"the worked example",
       symbols_named({"UserService", "OrderService", "UserRepository", "IUserRepository",
                      "IOrderService", "Ab"}),
       R"({"suffixes":["Service","Repository"],"prefixes":["User","I"],)"
       R"("suffix_counts":{"Service":3,"Repository":2},)"
       R"("prefix_counts":{"User":2,"I":2,"Order":1},"total_analyzed":5})"},
      {"ties keep first appearance", symbols_named({"FooBar", "BazQux", "FooQux", "BazBar"}),
       R"({"suffixes":["Bar","Qux"],"prefixes":["Foo","Baz"],)"
       R"("suffix_counts":{"Bar":2,"Qux":2},"prefix_counts":{"Foo":2,"Baz":2},)"
       R"("total_analyzed":4})"},
      {"short, one-word and unnamed records",
       [] {
         // Only Foo and the three-letter e-acute name are analyzed, for a total of 2. Ab and X are
         // too short, and the two-letter e-acute name is left out though it has four bytes.
         // Records whose name is missing, null, empty or a number are skipped, and both analyzed
         // names are single words.
         Value s = symbols_named({"Ab", "X", "Foo", "\u00e9\u00e9", "\u00e9\u00e9\u00e9"});
         s.push_back(Value::object());
         s.push_back({{"name", nullptr}});
         s.push_back({{"name", ""}});
         s.push_back({{"name", 12345}});
         return s;
       }(),
       R"({"suffixes":[],"prefixes":[],"suffix_counts":{},"prefix_counts":{},)"
       R"("total_analyzed":2})"},
      {"25 distinct suffixes", symbols_named(distinct25),
       R"({"suffixes":[],"prefixes":["Foo"],"suffix_counts":{)" + counts20 +
           R"(},"prefix_counts":{"Foo":25},"total_analyzed":25})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(_extract_component_patterns(c.symbols).dump(-1, ' ', true), c.expected);
  }
  // A suffix counted twice outside the 20 most frequent is listed but not counted.
  const Value crowded_patterns = _extract_component_patterns(symbols_named(crowded));
  // The four prefixes counted are Foo and Baz, at 20 each, and User and Order, at 1 each.
  EXPECT_EQ(crowded_patterns["suffixes"].size(), 21u);
  EXPECT_EQ(crowded_patterns["suffixes"].back(), "Service");
  EXPECT_EQ(crowded_patterns["suffix_counts"].dump(), "{" + top20 + "}");
  EXPECT_EQ(crowded_patterns["prefix_counts"].size(), 4u);
}

}  // namespace
}  // namespace plovet::core::census
