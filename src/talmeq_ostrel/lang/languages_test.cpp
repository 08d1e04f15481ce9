/*
 * Checks the language table through several functions. language_of maps a path's extension or
 * whole file name to a lower-case language name, or to "" when nothing matches. is_programming and
 * is_documentation classify a language name and a path. find, reader_of and LANGUAGES say whether
 * ctags, a tree-sitter grammar or nothing reads each row's symbols.
 */
#include "talmeq_ostrel/lang/languages.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::languages {
namespace {

TEST(Languages, FixedTableInTheLowerCaseVocabulary) {
  struct Case {
    const char* path;
    const char* language;
  };
  // Case does not matter: "App.TSX" and "main.GO" match like lower-case names. A trailing dot
  // ("notes."), an extension outside the table ("x.proto") or a plain-text file gives "".
  const Case cases[] = {
      {"src/app.py", "python"},
      {"web/App.TSX", "typescript"},
      {"lib/x.mjs", "javascript"},
      {"include/a.h", "c"},
      {"src/a.hpp", "cpp"},
      {"a/B.cs", "csharp"},
      {"analysis.R", "r"},
      {"main.GO", "go"},
      {"Dockerfile", "dockerfile"},
      {"sub/Makefile", "makefile"},
      {".gitignore", "gitignore"},
      {"docs/a.md", "markdown"},
      {"c.yml", "yaml"},
      {"pyproject.toml", "toml"},
      {"notes.txt", ""},
      {"LICENSE", ""},
      {"notes.", ""},
      {"x.proto", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(language_of(c.path), c.language) << c.path;
}

TEST(Languages, ProgrammingAndDocumentation) {
  EXPECT_TRUE(is_programming("python"));
  EXPECT_TRUE(is_programming("shell"));
  EXPECT_FALSE(is_programming("markdown"));
  EXPECT_FALSE(is_programming("json"));
  EXPECT_FALSE(is_programming(""));
  // Documentation is judged by path, not by language: "NOTES.TXT" counts here even though
  // language_of gives a .txt file no language.
  EXPECT_TRUE(is_documentation("docs/guide.md"));
  EXPECT_TRUE(is_documentation("NOTES.TXT"));
  EXPECT_TRUE(is_documentation("a.rst"));
  EXPECT_FALSE(is_documentation("src/app.py"));
}

// Each row says what reads its symbols: ctags' parser, a grammar of the tool, or nothing.
TEST(Languages, EachRowNamesTheReaderOfItsSymbols) {
  struct Case {
    const char* language;
    Reader reader;
  };
  const Case cases[] = {
      {"python", Reader::ctags},  {"kotlin", Reader::ctags},  {"swift", Reader::grammar},
      {"scala", Reader::grammar}, {"vue", Reader::grammar},   {"svelte", Reader::grammar},
      {"groovy", Reader::none},   {"markdown", Reader::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // ASSERT returns from the test when the row is missing, before the next line can dereference a
    // null result of find.
    ASSERT_NE(find(c.language), nullptr);
    EXPECT_EQ(reader_of(*find(c.language)), c.reader);
  }
  EXPECT_EQ(reader_name(Reader::grammar), "tree-sitter");
  // A row never names both readers: ctags would read its files as well.
  for (const auto& row : LANGUAGES())
    EXPECT_FALSE(row.grammar && !row.ctags_parser.empty()) << row.name;
}

}  // namespace
}  // namespace talmeq_ostrel::languages
