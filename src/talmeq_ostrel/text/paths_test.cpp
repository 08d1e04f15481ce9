// Relative path helpers: parts of a path, normal form, joins.

#include "talmeq_ostrel/text/paths.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::paths {
namespace {

// The "::" to "::::" row checks that replace_all resumes after each replacement instead of
// matching inside what it just inserted.
TEST(Paths, PartsOfARelativePath) {
  EXPECT_EQ(file_name("a/b/c.py"), "c.py");
  EXPECT_EQ(file_name("c.py"), "c.py");
  EXPECT_EQ(dir_of("a/b/c.py"), "a/b");
  EXPECT_EQ(dir_of("c.py"), "");
  EXPECT_EQ(extension_of("a/archive.tar.gz"), ".gz");
  EXPECT_EQ(extension_of("src/App.TSX"), ".tsx");
  EXPECT_EQ(extension_of(".bashrc"), "");
  EXPECT_EQ(extension_of("a/trailing."), "");
  EXPECT_EQ(join("", "x"), "x");
  EXPECT_EQ(join("a", ""), "a");
  EXPECT_EQ(join("a/b", "x"), "a/b/x");
  EXPECT_EQ(replace_all("a.b.c", ".", "/"), "a/b/c");
  EXPECT_EQ(replace_all("a::b", "::", "::::"), "a::::b");
}

// "./a//b/../c" mixes ".", empty and ".." components. "a/../../b" climbs one level above the root,
// so the result is nullopt.
TEST(Paths, NormalisesRelativePathsWithoutClimbingOut) {
  EXPECT_EQ(normalize_relative("./a//b/../c").value_or("?"), "a/c");
  EXPECT_FALSE(normalize_relative("a/../../b").has_value());
}

}  // namespace
}  // namespace talmeq_ostrel::paths
