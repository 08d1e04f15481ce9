// stat_files gives for each path what stat_file gives, each folder's files looked up from the
// folder; nothing is looked up through a link.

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

// A folder replaced by a link (to a folder outside the tree, or to another of the tree) holds no
// file of the tree: its files, few or many, are looked up as missing.
TEST(StatFiles, FilesBelowAFolderReplacedByALinkAreMissing) {
  TempDir top;
  const fs::path root = top / "tree";
  std::vector<std::string> paths = {"few/secret.txt", "real/x.txt", "top.txt"};
  for (int i = 0; i < 12; ++i) paths.push_back("many/f" + std::to_string(100 + i) + ".txt");
  for (const auto& path : paths) write_file(root / path, path);
  // What the tree held, moved out and linked back: the same names now lead outside.
  fs::rename(root / "few", top / "few");
  fs::rename(root / "many", top / "many");
  fs::create_directory_symlink("../few", root / "few");
  fs::create_directory_symlink("real", root / "alias");
  fs::create_directory_symlink(top / "many", root / "many");
  paths.push_back("alias/x.txt");
  std::sort(paths.begin(), paths.end());
  plovet::base::UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(root_fd);
  std::vector<std::string_view> views(paths.begin(), paths.end());
  for (unsigned jobs : {1u, 4u}) {
    std::vector<std::optional<FileStat>> stats = stat_files(root_fd.get(), views, jobs);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      bool inside = paths[i] == "real/x.txt" || paths[i] == "top.txt";
      EXPECT_EQ(stats[i].has_value(), inside);
      EXPECT_EQ(stat_file(root_fd.get(), paths[i].c_str()).has_value(), inside);
    }
  }
}

// files_as_recorded says true when every file is as recorded, false when one is not: changed,
// gone, or in a folder that went, whether looked up from its folder or from the root.
TEST(StatFiles, FilesAsRecordedFindsAnyFileThatIsNot) {
  TempDir root;
  std::vector<std::string> paths = {"few/a.txt", "top.txt"};
  for (int i = 0; i < 12; ++i) paths.push_back("many/f" + std::to_string(100 + i) + ".txt");
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) write_file(root / path, path);
  plovet::base::UniqueFd root_fd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(root_fd);
  std::vector<std::string_view> views(paths.begin(), paths.end());
  std::vector<FileStat> recorded;
  for (const auto& stat : stat_files(root_fd.get(), views)) recorded.push_back(*stat);
  auto as_recorded = [&](unsigned jobs) {
    return files_as_recorded(
        root_fd.get(), views, [&](std::size_t i) { return recorded[i]; }, jobs);
  };
  struct Case {
    const char* name;
    void (*change)(const fs::path& root);
  };
  const Case cases[] = {
      {"longer", [](const fs::path& r) { write_file(r / "many/f105.txt", "a longer text"); }},
      {"removed from a folder of many", [](const fs::path& r) { fs::remove(r / "many/f111.txt"); }},
      {"removed from the root", [](const fs::path& r) { fs::remove(r / "top.txt"); }},
      {"folder gone", [](const fs::path& r) { fs::remove_all(r / "many"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned jobs : {1u, 4u}) EXPECT_TRUE(as_recorded(jobs));
    fs::path saved = root.path().string() + ".saved";
    fs::copy(root.path(), saved, fs::copy_options::recursive);
    c.change(root.path());
    for (unsigned jobs : {1u, 4u}) EXPECT_FALSE(as_recorded(jobs));
    fs::remove_all(root.path());
    fs::rename(saved, root.path());
    root_fd = plovet::base::UniqueFd(::open(root.path().c_str(), O_RDONLY | O_DIRECTORY));
    recorded.clear();
    for (const auto& stat : stat_files(root_fd.get(), views)) recorded.push_back(*stat);
  }
}

}  // namespace
}  // namespace talmeq_ostrel
