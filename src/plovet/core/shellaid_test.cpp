#include "plovet/core/shellaid.hpp"

#include <gtest/gtest.h>

namespace plovet::core::shellaid {
namespace {

TEST(DetectPrimaryLanguage, CountsExtensionsAndBreaksTiesByFirstSeen) {
  struct Case {
    std::vector<std::string> extensions;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "unknown"},
      {{".py", ".py", ".ts"}, "python"},
      {{".go", ".go", ".go", ".py"}, "go"},
      {{".ts", ".py"}, "typescript"},
      {{".py", ".ts"}, "python"},
      {{".h", ".cpp"}, "c"},
      {{".h", ".cpp", ".hpp"}, "cpp"},
      {{".js", ".mjs", ".ts", ".tsx", ".tsx"}, "typescript"},
      // A later language that only draws level does not take over.
      {{".rs", ".go", ".go", ".rs"}, "rust"},
      {{".go", ".rs", ".rs", ".go", ".go"}, "go"},
      {{".R"}, "r"},
      {{".PY"}, "python"},
      {{".Py", ".rb"}, "python"},
      {{".V"}, "vlang"},
      {{".\xE2\x84\xAAt"}, "kotlin"},  // KELVIN SIGN lower-cases to "k"
      {{".\xC4\xB0" "m"}, "unknown"},  // no other non-ASCII letter reaches the table
      {{"py", " .py", ".py ", ".md", ".txt", ""}, "unknown"},
      {{"py", "py", ".md", ".md", ".md", ".zig"}, "zig"},
      {{"\xFF\xFE", ".lua"}, "lua"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& e : c.extensions) shown += "'" + e + "' ";
    EXPECT_EQ(detect_primary_language(c.extensions), c.expected) << shown;
  }
}

TEST(DetectPrimaryLanguage, TableNamesEachExtensionsLanguage) {
  const std::pair<std::string, std::vector<std::string>> languages[] = {
      {"python", {".py", ".pyx", ".pyi"}},
      {"typescript", {".ts", ".tsx"}},
      {"javascript", {".js", ".jsx", ".mjs", ".cjs"}},
      {"go", {".go"}},
      {"rust", {".rs"}},
      {"java", {".java"}},
      {"kotlin", {".kt", ".kts"}},
      {"scala", {".scala"}},
      {"c", {".c", ".h"}},
      {"cpp", {".cpp", ".cc", ".cxx", ".hpp"}},
      {"csharp", {".cs"}},
      {"ruby", {".rb"}},
      {"php", {".php"}},
      {"swift", {".swift"}},
      {"dart", {".dart"}},
      {"elixir", {".ex", ".exs"}},
      {"erlang", {".erl"}},
      {"haskell", {".hs"}},
      {"ocaml", {".ml"}},
      {"fsharp", {".fs", ".fsx"}},
      {"clojure", {".clj", ".cljs"}},
      {"lua", {".lua"}},
      {"r", {".r"}},
      {"julia", {".jl"}},
      {"nim", {".nim"}},
      {"zig", {".zig"}},
      {"vlang", {".v"}},
      {"crystal", {".cr"}},
      {"shell", {".sh", ".bash", ".zsh"}},
  };
  size_t extensions = 0;
  for (const auto& [language, exts] : languages) {
    for (const auto& ext : exts) {
      EXPECT_EQ(detect_primary_language({ext}), language) << ext;
      ++extensions;
    }
  }
  // Nothing beyond these: a stray entry would claim files of another language.
  EXPECT_EQ(_EXT_TO_LANG().size(), extensions);
}

}  // namespace
}  // namespace plovet::core::shellaid
