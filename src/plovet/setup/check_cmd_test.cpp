/*
 * Tests is_feature_branch against a table of names, and tests find_feature_dir and
 * feature_branches_with_folders against real git repositories made in a temporary folder. The
 * FindFeatureDir fixture gives each test a fresh temporary folder, a repository path inside it,
 * and an EnvGuard on GIT_CEILING_DIRECTORIES, so git run on a path without its own repository
 * cannot reach a repository above the temporary folder.
 */
#include "plovet/setup/check_cmd.hpp"

#include <gtest/gtest.h>

#include "plovet/core/git.hpp"
#include "support/test_support.hpp"

namespace plovet::setup::check_cmd {
namespace {

namespace fs = std::filesystem;
using plovet::core::git::get_current_branch;
using plovet::testing::EnvGuard;
using plovet::testing::git;
using plovet::testing::init_repo;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(IsFeatureBranch, NumberDashName) {
  // "003--x" passes because anything after the first dash counts. A leading dash, a letter before
  // the digits, an underscore in place of the dash, a bare number and any slash all fail.
  const std::pair<const char*, bool> cases[] = {
      {"003-user-login", true}, {"1-x", true},    {"0042-a-b-c", true}, {"003--x", true},
      {"main", false},          {"003", false},   {"003-", false},      {"-003-x", false},
      {"v003-x", false},        {"003_x", false}, {"", false},          {"feature/003-x", false},
      {"003-x/y", false},
  };
  for (const auto& [branch, expected] : cases)
    EXPECT_EQ(is_feature_branch(branch), expected) << branch;
}

class FindFeatureDir : public ::testing::Test {
 protected:
  TempDir tmp;
  // root is declared after tmp, and members are initialized in declaration order, so tmp exists
  // before root and ceiling use it.
  fs::path root = tmp / "repo";
  // Keeps git from finding a repository above the temporary folder.
  EnvGuard ceiling{"GIT_CEILING_DIRECTORIES", tmp.path().native()};
};

TEST_F(FindFeatureDir, FolderOfTheCheckedOutFeatureBranch) {
  init_repo(root, "003-user-login", /*commit=*/false);  // no commit yet: HEAD is unborn
  fs::create_directories(root / "specs/003-user-login");
  // An unborn HEAD still names its branch, so the folder is found before the first commit.
  EXPECT_EQ(get_current_branch(root), "003-user-login");
  EXPECT_EQ(find_feature_dir(root), root / "specs/003-user-login");

  git(root, {"commit", "-q", "--allow-empty", "-m", "first"});
  git(root, {"checkout", "-q", "-b", "004-search"});
  fs::create_directories(root / "specs/004-search");
  // After switching branches the result follows the new current branch.
  EXPECT_EQ(find_feature_dir(root), root / "specs/004-search");
}

TEST_F(FindFeatureDir, NothingWithoutAMatchingFolder) {
  init_repo(root, "main");
  fs::create_directories(root / "specs/main");  // not a feature branch name
  fs::create_directories(root / "specs/feature/005-x");
  write_file(root / "specs/006-file", "a file, not a folder");
  fs::create_directories(root / "specs/007-other");

  struct Case {
    const char* branch;
    const char* why;
  };
  const Case cases[] = {
      {"main", "not a feature branch"},
      {"feature/005-x", "a branch with a slash"},
      {"006-file", "the folder is a file"},
      {"008-no-folder", "the feature branch has no folder"},
  };
  for (const auto& c : cases) {
    // -B creates or resets the branch, so each case works whether or not the branch exists.
    // '006-file' shows that a regular file at the folder's path does not count.
    git(root, {"checkout", "-q", "-B", c.branch});
    EXPECT_EQ(get_current_branch(root), c.branch);
    EXPECT_EQ(find_feature_dir(root), std::nullopt) << c.why;
  }
}

TEST_F(FindFeatureDir, NothingOnADetachedHeadOrOutsideARepository) {
  init_repo(root, "003-x");
  fs::create_directories(root / "specs/003-x");
  // --detach leaves HEAD with no branch name.
  git(root, {"checkout", "-q", "--detach"});
  EXPECT_EQ(get_current_branch(root), std::nullopt);
  EXPECT_EQ(find_feature_dir(root), std::nullopt);

  // 'plain' has a specs folder but no repository, and 'missing' does not exist at all; both give
  // nullopt without throwing.
  fs::create_directories(tmp / "plain/specs/003-x");
  EXPECT_EQ(get_current_branch(tmp / "plain"), std::nullopt);
  EXPECT_EQ(find_feature_dir(tmp / "plain"), std::nullopt);
  EXPECT_EQ(find_feature_dir(tmp / "missing"), std::nullopt);
}

TEST_F(FindFeatureDir, NothingWhenGitCannotBeFound) {
  init_repo(root, "003-x");
  fs::create_directories(root / "specs/003-x");
  // With PATH set to a folder that was never created, git cannot be started, and find_feature_dir
  // reports nullopt.
  EnvGuard path("PATH", (tmp / "empty-bin").native());
  EXPECT_EQ(find_feature_dir(root), std::nullopt);
}

// The feature branches a workflow can go back to: those with a folder in the working tree or in
// their own commit, most recent commit first (the higher number first on a tie), the current
// branch and branches without a folder left out, a branch of another worktree marked with it.
TEST_F(FindFeatureDir, FeatureBranchesWithFoldersMostRecentFirst) {
  init_repo(root, "main");
  // Each branch starts from main and commits its own specs folder under the committer date it is
  // given. It then returns to main and deletes specs from the tree, so the folder exists only in
  // that branch's commit.
  const auto commit_on = [&](const std::string& branch, const std::string& date) {
    git(root, {"checkout", "-q", "-b", branch, "main"});
    write_file(root / "specs" / branch / "spec.md", branch);
    git(root, {"add", "specs"});
    // The committer date set here is what %(committerdate:unix) reports, and so it drives the sort
    // order.
    const EnvGuard when("GIT_COMMITTER_DATE", date);
    git(root, {"commit", "-q", "-m", branch});
    git(root, {"checkout", "-q", "main"});
    fs::remove_all(root / "specs");
  };
  commit_on("001-oldest", "2026-01-01T10:00:00");
  commit_on("002-newest", "2026-01-03T10:00:00");
  // The branches are created in an order that differs from their commit-date order, so the
  // expected list shows that sorting is by date.
  commit_on("003-middle", "2026-01-02T10:00:00");
  // 004-no-folder has no folder in the tree or in its commit, so it is left out.
  git(root, {"branch", "004-no-folder"});
  git(root, {"branch", "010-tree-folder"});  // on main's commit, its folder only in the tree
  // 010 and 009 share main's commit and so its time; the tie puts the higher number first.
  git(root, {"branch", "009-tree-folder"});
  fs::create_directories(root / "specs/010-tree-folder");
  fs::create_directories(root / "specs/009-tree-folder");
  // Checking 003-middle out in a second worktree is what gives it a worktree path in the result.
  git(root, {"worktree", "add", "-q", (tmp / "other").string(), "003-middle"});

  std::vector<std::string> names;
  std::vector<bool> elsewhere;
  for (const FeatureBranch& branch : feature_branches_with_folders(root)) {
    names.push_back(branch.name);
    elsewhere.push_back(branch.worktree.has_value());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"010-tree-folder", "009-tree-folder", "002-newest",
                                             "003-middle", "001-oldest"}));
  EXPECT_EQ(elsewhere, (std::vector<bool>{false, false, false, true, false}));

  git(root, {"checkout", "-q", "002-newest"});  // the current branch is no way back
  EXPECT_EQ(feature_branches_with_folders(root).size(), 4u);
  // A folder with no repository gives an empty list rather than an exception.
  EXPECT_TRUE(feature_branches_with_folders(tmp / "no-repository").empty());
}

}  // namespace
}  // namespace plovet::setup::check_cmd
