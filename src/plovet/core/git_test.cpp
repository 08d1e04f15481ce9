// Git helpers on real repositories: which branches count as analysis branches and the folder
// each stands for.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/core/git.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace git = plovet::core::git;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::init_repo;
using plovet::testing::TempDir;

// One scenario: the branch to start the repository on, the flag given to init_repo for a commit,
// and what the two analysis helpers should answer there.
struct BranchCase {
  std::string branch;
  bool commit;
  bool on_analysis_branch;
  std::optional<std::string> folder;
};

TEST(GitHelpers, BranchNamesAndTheFoldersTheyStandFor) {
  // The rows show that the prefix must open the name and match in case, that an inner "/" stays in
  // the folder, and that an unborn branch (no commit) is still reported.
  const std::vector<BranchCase> cases = {
      {"analysis/proj-001", true, true, "proj-001"},
      {"analysis/proj-002", false, true, "proj-002"},  // no commit yet
      {"analysis/a/b", true, true, "a/b"},
      {"main", true, false, std::nullopt},
      {"analysis-proj", true, false, std::nullopt},
      {"Analysis/x", true, false, std::nullopt},
      {"feature/analysis/x", true, false, std::nullopt},
      {"001-analysis", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.branch);
    // Each case gets a fresh repository, so no branch left by an earlier row can leak in; the
    // CwdGuard is needed because the helpers read the current directory.
    TempDir tmp;
    init_repo(tmp.path(), c.branch, c.commit);
    CwdGuard in_repo(tmp.path());
    EXPECT_EQ(git::get_current_branch(), c.branch);
    EXPECT_EQ(git::is_on_analysis_branch(), c.on_analysis_branch);
    EXPECT_EQ(git::get_folder_name_from_branch(), c.folder);
  }
}

TEST(GitHelpers, WorksFromASubfolderOfTheWorkingCopy) {
  TempDir tmp;
  init_repo(tmp.path(), "analysis/proj-003");
  fs::create_directories(tmp / "src/deep");
  CwdGuard in_sub(tmp / "src/deep");
  EXPECT_EQ(git::get_folder_name_from_branch(), "proj-003");
}

TEST(GitHelpers, NoBranchToTell) {
  TempDir tmp;
  // Walks every ancestor of the temporary folder, because a ".git" above it would put "plain"
  // inside that repository and make it report that repository's branch.
  for (fs::path p = tmp.path(); p != p.root_path(); p = p.parent_path()) {
    ASSERT_FALSE(fs::exists(p / ".git")) << "repository above the test folder: " << p;
  }
  fs::create_directories(tmp / "plain");
  init_repo(tmp / "detached", "analysis/proj-004");
  // Detaching HEAD leaves no symbolic ref, so symbolic-ref fails even though the repository was
  // started on an analysis branch.
  plovet::testing::git(tmp / "detached", {"checkout", "-q", "--detach"});

  for (const char* where : {"plain", "detached"}) {
    SCOPED_TRACE(where);
    CwdGuard in(tmp / where);
    EXPECT_EQ(git::get_current_branch(), std::nullopt);
    EXPECT_FALSE(git::is_on_analysis_branch());
    EXPECT_EQ(git::get_folder_name_from_branch(), std::nullopt);
  }
}

TEST(GitHelpers, NoGitOnPathMeansNoBranch) {
  TempDir tmp;
  init_repo(tmp / "repo", "analysis/proj-005");
  fs::create_directories(tmp / "empty-bin");
  CwdGuard in_repo(tmp / "repo");
  // PATH is pointed at an empty folder so that git cannot be found; the helpers are expected to
  // answer false and nullopt rather than throw.
  EnvGuard path("PATH", (tmp / "empty-bin").string());
  EXPECT_FALSE(git::is_on_analysis_branch());
  EXPECT_EQ(git::get_folder_name_from_branch(), std::nullopt);
}

}  // namespace
