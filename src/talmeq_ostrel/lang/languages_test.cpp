#include "talmeq_ostrel/lang/languages.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::languages {
namespace {

TEST(Languages, FixedTableInTheLowerCaseVocabulary) {
  struct Case {
    const char* path;
    const char* language;
  };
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
  EXPECT_TRUE(is_documentation("docs/guide.md"));
  EXPECT_TRUE(is_documentation("NOTES.TXT"));
  EXPECT_TRUE(is_documentation("a.rst"));
  EXPECT_FALSE(is_documentation("src/app.py"));
}

}  // namespace
}  // namespace talmeq_ostrel::languages
