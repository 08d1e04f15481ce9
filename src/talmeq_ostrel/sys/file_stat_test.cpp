// stat_files gives for each path what stat_file gives, whether a folder's files are looked up
// from the folder (a folder holding many) or from the root (one holding a few).

#include "talmeq_ostrel/sys/file_stat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "plovet/base/unique_fd.hpp"
#include "support/test_support.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(StatFiles, GivesWhatEachFileGivesAlone) {
  TempDir root;
  std::vector<std::string> paths;
  auto add = [&](const std::string& path, const std::string& text) {
    write_file(root / path, text);
    paths.push_back(path);
  };
  add("top.txt", "a");
  for (int i = 0; i < 20; ++i)
    add("many/f" + std::to_string(100 + i) + ".txt", std::string(i, 'x'));
  add("few/a.txt", "aa");
  add("few/b.txt", "bbb");
  add("few/deep/c.txt", "cccc");
  paths.push_back("few/missing.txt");
  paths.push_back("gone/x.txt");
  fs::create_directory(root / "folder.txt");
  paths.push_back("folder.txt");
  fs::create_symlink(root / "top.txt", root / "many/link.txt");
  paths.push_back("many/link.txt");
  std::sort(paths.begin(), paths.end());

  plovet::base::UniqueFd root_fd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(root_fd);
  for (unsigned jobs : {1u, 4u}) {
    std::vector<std::string_view> views(paths.begin(), paths.end());
    std::vector<std::optional<FileStat>> stats = stat_files(root_fd.get(), views, jobs);
    ASSERT_EQ(stats.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      EXPECT_EQ(stats[i], stat_file(root_fd.get(), paths[i].c_str()));
      bool regular = fs::is_regular_file(fs::symlink_status(root / paths[i]));
      EXPECT_EQ(stats[i].has_value(), regular);
      if (regular)
        EXPECT_EQ(stats[i]->size, static_cast<std::int64_t>(fs::file_size(root / paths[i])));
    }
  }
}

}  // namespace
}  // namespace talmeq_ostrel
