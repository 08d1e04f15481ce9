// Whole-binary runs of what an agent meets when the work moves between checkouts: a switch to
// another branch, a second worktree or a clone of a feature branch, a state file removed by a
// recovery line; and whether the progress files stay out of `git status` and out of commits.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/unicode.hpp"
#include "support/cli_walk.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::testing::ShellRun;
using plovet::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Commits on the current branch what the line before it staged, with a fixed identity; the date
// orders the branches by their last commit.
std::string commit(const std::string& message, const std::string& date = "2026-01-01T10:00:00") {
  return "GIT_COMMITTER_DATE=" + date + " git -c user.name=t -c user.email=t@example.com " +
         "commit -q --allow-empty -m '" + message + "'";
}

class Checkouts : public plovet::testing::CliWalk {
 protected:
  // The text of the framed lines of `out` joined by blanks, as the sentences read across lines.
  static std::string block_text(const std::string& out) {
    std::string text;
    for (std::string line : plovet::base::split(out, "\n")) {
      if (!line.starts_with("| ")) continue;
      if (line.ends_with(" |")) line.resize(line.size() - 2);
      text += " " + plovet::base::trim(line.substr(2));
    }
    return text;
  }
  // The line that makes the feature 001-alpha with a committed document, goes back to main and
  // checks the feature's branch out in a worktree at `worktree`.
  static std::string alpha_in_worktree(const fs::path& worktree) {
    return "diduvoder create-feature alpha && echo '# Spec' > specs/001-alpha/spec.md && "
           "git add specs && " +
           commit("alpha") + " && git checkout -q main && git worktree add -q '" +
           worktree.string() + "' 001-alpha";
  }
  // The local branches of the repository at `repo`, one per line.
  static std::string branches(const fs::path& repo) {
    return sh_in(repo, "git for-each-ref --format='%(refname:short)' refs/heads/").out;
  }
};

struct SwitchCase {
  std::string name;
  std::string setup;     // run in the repository; ends on a branch that is no feature's
  std::string expected;  // the RECOVERY line
  std::string feature;   // the folder whose progress the stage then records
};

// Off a feature branch, the RECOVERY line leads back to the most recent feature whose branch
// exists: run as printed, and then the stage as first typed, the stage runs on that feature and
// no new feature is made.
TEST_F(Checkouts, RecoveryAfterABranchSwitchLeadsBackToTheFeature) {
  const SwitchCase cases[] = {
      {"the feature's folder left in the tree",
       "diduvoder create-feature alpha && git checkout -q main", "git checkout 001-alpha",
       "001-alpha"},
      {"two features committed on their branches alone, the older number changed last",
       "diduvoder create-feature alpha && echo a > specs/001-alpha/spec.md && git add specs && " +
           commit("alpha", "2026-01-02T10:00:00") +
           " && git checkout -q main && diduvoder create-feature beta && "
           "echo b > specs/002-beta/spec.md && git add specs/002-beta && " +
           commit("beta", "2026-01-01T10:00:00") + " && git checkout -q main && rm -rf specs",
       "git checkout 001-alpha", "001-alpha"},
  };
  int number = 0;
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path repo = repo_ / ("case" + std::to_string(++number));
    plovet::testing::init_repo(repo);
    ASSERT_EQ(sh_in(repo, c.setup).status, 0) << c.setup;
    const std::string before = branches(repo);

    ShellRun run = sh_in(repo, "diduvoder clarify");
    ASSERT_EQ(heading(run.out), "ERROR: No feature branch detected") << run.out;
    const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
    EXPECT_EQ(recovery, c.expected);
    EXPECT_THAT(run.out, HasSubstr("create-feature 'your feature'"));
    ASSERT_EQ(sh_in(repo, recovery).status, 0) << recovery;
    run = sh_in(repo, "diduvoder clarify");
    EXPECT_EQ(heading(run.out), "STAGE: 1/3 - Initialization") << run.out;
    EXPECT_EQ(branches(repo), before);
    const std::string state =
        plovet::testing::read_file(repo / "specs" / c.feature / ".state/state.json");
    EXPECT_THAT(state, HasSubstr("\"clarify\""));
  }
}

// When the most recent feature branch is checked out in another worktree, the RECOVERY line runs
// the command there.
TEST_F(Checkouts, RecoveryOfAFeatureInAnotherWorktreeRunsThere) {
  const TempDir other;
  const fs::path worktree = other / "alpha";
  ASSERT_EQ(sh(alpha_in_worktree(worktree)).status, 0);
  ShellRun run = sh("diduvoder plan");
  ASSERT_EQ(heading(run.out), "ERROR: No feature branch detected") << run.out;
  const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
  EXPECT_THAT(recovery, StartsWith("cd "));
  run = sh(recovery);
  EXPECT_EQ(heading(run.out), "STAGE: 1/4 - Initialization") << recovery << "\n" << run.out;
  EXPECT_TRUE(fs::exists(worktree / "specs/001-alpha/.state/state.json"));
}

// When the worktree that has the most recent feature branch checked out was deleted (git lists
// it as prunable, and a checkout of the branch fails), the RECOVERY line drops git's record of it
// first: run as printed here, it checks the branch out, and the stage then runs on the feature.
TEST_F(Checkouts, RecoveryOfAFeatureInADeletedWorktreeChecksItOutHere) {
  const TempDir other;
  const fs::path worktree = other / "alpha";
  ASSERT_EQ(sh(alpha_in_worktree(worktree) + " && rm -rf '" + worktree.string() + "'").status, 0);
  ShellRun run = sh("diduvoder plan");
  ASSERT_EQ(heading(run.out), "ERROR: No feature branch detected") << run.out;
  const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
  EXPECT_EQ(recovery, "git worktree prune && git checkout 001-alpha");
  run = sh(recovery);
  ASSERT_EQ(run.status, 0) << recovery << "\n" << run.err;
  run = sh("diduvoder plan");
  EXPECT_EQ(heading(run.out), "STAGE: 1/4 - Initialization") << run.out;
  EXPECT_THAT(branches(repo_.path()), Not(HasSubstr("002-")));
}

struct FreshCheckoutCase {
  const char* name;
  const char* make;  // makes the checkout at FRESH from the repository at REPO
};

// A worktree or a clone of a feature branch holds the feature's documents but none of its
// progress: each feature workflow starts its state record there and runs, and a bare specify
// goes on after the branch setup; no new feature is made.
TEST_F(Checkouts, AFreshCheckoutOfAFeatureBranchGoesOnWithTheFeature) {
  ASSERT_EQ(sh("diduvoder create-feature alpha && echo '# Spec' > specs/001-alpha/spec.md && "
               "git add specs && " +
               commit("alpha") + " && git checkout -q main")
                .status,
            0);
  const FreshCheckoutCase cases[] = {
      {"a worktree", "git -C \"$REPO\" worktree add -q \"$FRESH\" 001-alpha"},
      {"a clone", "git clone -q \"$REPO\" \"$FRESH\" && git -C \"$FRESH\" checkout -q 001-alpha"},
  };
  struct Step {
    const char* line;
    const char* heading;
  };
  const Step steps[] = {
      {"diduvoder plan", "STAGE: 1/4 - Initialization"},
      {"diduvoder specify", "STAGE: 4/6 - Generate Specification"},
      {"diduvoder clarify --stage=1", "STAGE: 1/3 - Initialization"},
  };
  for (const FreshCheckoutCase& c : cases) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(c.name) + ": " + step.line);
      sh("git worktree prune");  // forgets the worktree of the step before
      const TempDir place;
      const fs::path fresh = place / "fresh";
      ASSERT_EQ(sh("REPO='" + repo_.path().string() + "' FRESH='" + fresh.string() + "'; " + c.make)
                    .status,
                0);
      ASSERT_FALSE(fs::exists(fresh / "specs/001-alpha/.state"));
      const ShellRun run = sh_in(fresh, step.line);
      EXPECT_EQ(heading(run.out), step.heading) << run.out;
      EXPECT_TRUE(fs::exists(fresh / "specs/001-alpha/.state/state.json"));
      EXPECT_THAT(branches(fresh), Not(HasSubstr("002-")));
    }
  }
}

// The RECOVERY line of a corrupted state, met with the stage found from the progress or with a
// stage named, removes the file and starts the workflow again at stage 1, which runs: the state
// record starts afresh and no new feature is made.
// specify, whose first stage is for a new feature, goes on with the feature after its branch
// setup instead. The message's sentences keep their full stops.
TEST_F(Checkouts, TheCorruptedStateRecoveryRunsTheFirstStage) {
  ASSERT_EQ(sh("diduvoder create-feature alpha").status, 0);
  const fs::path state = repo_ / "specs/001-alpha/.state/state.json";
  struct Case {
    const char* line;
    const char* error;
    const char* heading;  // of the stage the RECOVERY line runs
    const char* record;   // the workflow the fresh state record holds
  };
  const Case cases[] = {
      {"diduvoder plan", "ERROR: Corrupted state file", "STAGE: 1/4 - Initialization", "plan"},
      {"diduvoder plan --stage=2", "ERROR: State file error", "STAGE: 1/4 - Initialization",
       "plan"},
      {"diduvoder specify", "ERROR: Corrupted state file", "STAGE: 4/6 - Generate Specification",
       "specify"},
      {"diduvoder specify --stage=2", "ERROR: State file error",
       "STAGE: 4/6 - Generate Specification", "specify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    plovet::testing::write_file(state, "{x");
    ShellRun run = sh(c.line);
    ASSERT_EQ(heading(run.out), c.error) << run.out;
    EXPECT_THAT(block_text(run.out), Not(::testing::ContainsRegex("[^.] To start a new feature")));
    const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
    run = sh(recovery);
    EXPECT_EQ(heading(run.out), c.heading) << recovery << "\n" << run.out;
    EXPECT_THAT(plovet::testing::read_file(state), HasSubstr(std::string("\"") + c.record + "\""));
    EXPECT_THAT(branches(repo_.path()), Not(HasSubstr("002-")));
  }
}

// Nothing of a feature's progress or of the wiki's shows in `git status`, and adding the feature
// folder or the wiki folder whole stages their documents alone. An ignore file that an earlier
// version wrote into a feature's ".state" is brought up to date.
TEST_F(Checkouts, ProgressFilesStayOutOfGit) {
  ASSERT_EQ(sh("diduvoder create-feature alpha && git add -A && " + commit("start")).status, 0);
  ASSERT_EQ(sh("diduvoder plan && diduvoder deepwiki --stage=1 && "
               "diduvoder update-stage 01-discover-structure --status=completed --prompt=deepwiki")
                .status,
            0);
  EXPECT_EQ(sh("git status --short").out, "");

  ASSERT_EQ(sh("echo '# Spec' > specs/001-alpha/spec.md && echo '# Wiki' > wiki/index.md && "
               "git add specs/001-alpha wiki && git diff --cached --name-only")
                .out,
            "specs/001-alpha/spec.md\nwiki/index.md\n");
  ASSERT_EQ(sh(commit("documents")).status, 0);
  ASSERT_EQ(sh("diduvoder update-stage 02-architecture-overview --status=completed "
               "--prompt=deepwiki && diduvoder plan")
                .status,
            0);
  EXPECT_EQ(sh("git status --short").out, "");

  const fs::path ignore = repo_ / "specs/001-alpha/.state/.gitignore";
  plovet::testing::write_file(ignore,
                              "# Written by diduvoder: the lock of state.json belongs to this "
                              "checkout alone.\nstate.json.lock\n");
  ASSERT_EQ(sh("diduvoder plan").status, 0);
  EXPECT_EQ(sh("git status --short").out, "");
}

}  // namespace
