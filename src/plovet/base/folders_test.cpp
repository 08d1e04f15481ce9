/*
 * Tests for make_folder and make_folders in a scratch folder, covering success, repeat calls,
 * paths that normalize to an existing folder, links to folders, and the error kind thrown for each
 * entry that is not a folder.
 */
#include "plovet/base/folders.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::base {
namespace {

namespace fs = std::filesystem;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(Folders, MakeFoldersCreatesTheWholeChainAndAcceptsFolders) {
  TempDir tmp;
  make_folders(tmp / "a/b/c");
  EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
  make_folders(tmp / "a/b");  // already there
  // Doubled slashes, "." and a trailing slash name the folder already made, so this call must not
  // throw.
  make_folders(tmp / "a//b/./c/");
  fs::create_directory_symlink(tmp / "a", tmp / "link");
  make_folders(tmp / "link/new");  // a link to a folder is a folder
  EXPECT_TRUE(fs::is_directory(tmp / "a/new"));
}

TEST(Folders, MakeFolderCreatesOneLevelOnly) {
  TempDir tmp;
  make_folder(tmp / "one");
  make_folder(tmp / "one");
  EXPECT_TRUE(fs::is_directory(tmp / "one"));
  EXPECT_THROW(make_folder(tmp / "missing/two"), FileNotFoundError);
  // The failed call leaves nothing behind: make_folder never creates a missing parent.
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(Folders, EntriesThatAreNotFoldersAreRefusedByKind) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  // Both functions run the same refusals, so they must agree on every error kind.
  for (auto make : {&make_folder, &make_folders}) {
    EXPECT_THROW(make(tmp / "file"), FileExistsError);
    EXPECT_THROW(make(tmp / "dangling"), FileExistsError);
    EXPECT_THROW(make(tmp / "file/sub"), NotADirectoryError);
    // The length 3 keeps the NUL inside the string.
    EXPECT_THROW(make(std::string("a\0b", 3)), ValueError);
  }
}

}  // namespace
}  // namespace plovet::base
