// Path globs matched against whole relative paths.

#include "talmeq_ostrel/text/glob.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::glob {
namespace {

// Each row runs through Glob::matches, and a failure prints the pattern and path. The rows show
// that "*" never crosses "/", that a final "**" needs at least one component ("config" fails),
// that "*" takes a leading dot, and that case counts.
TEST(Glob, MatchesWholePathsWithAnyDepthAndEverythingBelow) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  };
  const Case cases[] = {
      {"**/*.py", "a.py", true},
      {"**/*.py", "src/deep/a.py", true},
      {"*.py", "src/a.py", false},
      {"*.py", "a.py", true},
      {"**/*.env*", ".env", true},
      {"**/*.env*", "config/.env.local", true},
      {"**/config/**", "config/app.yaml", true},
      {"**/config/**", "src/config/a/b.yml", true},
      {"**/config/**", "config", false},
      {"src/**", "src/a/b/c.ts", true},
      {"src/**", "srcx/a.ts", false},
      {"**/test_*.py", "tests/test_a.py", true},
      {"**/*Test.java", "src/FooTest.java", true},
      {"**/__tests__/**", "web/__tests__/a.test.ts", true},
      {"src/*/x.c", "src/a/x.c", true},
      {"src/*/x.c", "src/a/b/x.c", false},
      {"a?c.txt", "abc.txt", true},
      {"[ab]*.go", "b_test.go", true},
      {"[!ab]*.go", "b_test.go", false},
      {"./src/*.ts", "src/a.ts", true},
      {"**", "anything/at/all", true},
      {"*.PY", "a.py", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Glob(c.pattern).matches(c.path), c.match) << c.pattern << " " << c.path;
}

// A 2000-byte name of only 'a' can never match a pattern ending in 'b'. Both calls must still
// return false quickly, relying on the single-star restart in match_component and on the table in
// Glob::matches.
TEST(Glob, ManyStarsStayFast) {
  std::string name(2000, 'a');
  EXPECT_FALSE(match_component("*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_FALSE(Glob("**/**/**/**/**/**/x").matches("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/y"));
}

}  // namespace
}  // namespace talmeq_ostrel::glob
