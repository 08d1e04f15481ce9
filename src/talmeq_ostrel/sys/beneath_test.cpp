// open_beneath opens files of the tree and nothing reached through a link, with openat2 and with
// the walk that stands in for it where the kernel has none.

#include "talmeq_ostrel/sys/beneath.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/test_support.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
using plovet::base::UniqueFd;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(OpenBeneath, OpensTreeFilesAndNothingThroughALink) {
  TempDir top;
  const fs::path tree = top / "tree";
  write_file(tree / "a.txt", "a");
  write_file(tree / "src/deep/b.txt", "b");
  write_file(top / "outside/secret.txt", "secret");
  fs::create_directory_symlink("../outside", tree / "sub");
  fs::create_directory_symlink("src", tree / "alias");
  fs::create_symlink("a.txt", tree / "link.txt");
  UniqueFd root(::open(tree.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(root);
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"a.txt", true},           {"src/deep/b.txt", true},         {"./src/deep/b.txt", true},
      {"sub/secret.txt", false}, {"alias/deep/b.txt", false},      {"link.txt", false},
      {"missing.txt", false},    {"../outside/secret.txt", false}, {"/etc/hostname", false},
  };
  for (bool walk : {false, true}) {
    std::optional<ForceBeneathWalk> forced;
    if (walk) forced.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (walk ? " (walk)" : ""));
      UniqueFd fd = open_beneath(root.get(), c.path, O_RDONLY | O_NOFOLLOW);
      EXPECT_EQ(static_cast<bool>(fd), c.opens);
    }
    // O_PATH | O_NOFOLLOW opens a link that is the last part itself, never one on the way.
    struct stat st {};
    UniqueFd link = open_beneath(root.get(), "link.txt", O_PATH | O_NOFOLLOW);
    ASSERT_TRUE(link);
    ASSERT_EQ(::fstat(link.get(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(open_beneath(root.get(), "sub/secret.txt", O_PATH | O_NOFOLLOW));
  }
}

}  // namespace
}  // namespace talmeq_ostrel
