// Whole-binary runs: the built diduvoder walks workflows in real git repositories the way an
// agent does, running each printed NEXT (and REQUIRED) line through a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/cli_walk.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::testing::CliWalk;
using plovet::testing::ShellRun;
using plovet::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(CliWalk, SpecifyFromStageOneToSixThenPlan) {
  ShellRun run = sh("diduvoder specify");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(heading(run.out), "STAGE: 1/6 - Initialization");
  std::string next = *boxed_value(run.out, "NEXT: ");
  EXPECT_EQ(next, "diduvoder specify --stage=2");

  run = sh(next);
  EXPECT_EQ(heading(run.out), "STAGE: 2/6 - Input Collection");
  EXPECT_THAT(run.out, HasSubstr("diduvoder specify --stage=3 --feature="));
  // The input stage tells the agent to run stage 3 with the feature it collected.
  run = sh(*boxed_value(run.out, "NEXT: ") + " --feature='User login with e-mail' --jira=PROJ-7");
  EXPECT_EQ(heading(run.out), "STAGE: 3/6 - Branch Setup");
  EXPECT_THAT(run.out, HasSubstr("diduvoder create-feature"));
  next = *boxed_value(run.out, "NEXT: ");
  EXPECT_EQ(next, "diduvoder specify");

  run = sh("diduvoder create-feature 'User login with e-mail' --jira=PROJ-7");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("BRANCH: 001-user-login-with-e"));
  EXPECT_TRUE(fs::is_directory(repo_ / "specs/001-user-login-with-e"));

  for (const char* expected :
       {"STAGE: 4/6 - Generate Specification", "STAGE: 5/6 - Validate Specification"}) {
    run = sh(next);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(heading(run.out), expected) << run.out;
    next = *boxed_value(run.out, "NEXT: ");
    EXPECT_EQ(next, "diduvoder specify");
  }
  run = sh(next);
  EXPECT_EQ(heading(run.out), "STAGE: 6/6 - Complete (FINAL)");
  EXPECT_THAT(run.out, HasSubstr("Specify Complete"));
  const std::string required = *boxed_value(run.out, "[!] REQUIRED: ");
  EXPECT_EQ(
      required,
      "diduvoder update-stage 06-complete --status=completed --prompt=specify --feature-dir=" +
          (repo_ / "specs/001-user-login-with-e").string() +
          " --artifacts=spec.md,checklists/requirements.md");
  run = sh(required);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(plovet::testing::read_file(repo_ / "specs/001-user-login-with-e/.state/state.json"),
              HasSubstr("\"completed\""));

  // plan, on the feature branch: stage 1 names stage 2, and later stages detect themselves.
  run = sh("diduvoder plan");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(heading(run.out), "STAGE: 1/4 - Initialization");
  for (int stage = 2; stage <= 4; ++stage) {
    next = *boxed_value(run.out, "NEXT: ");
    run = sh(next);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(heading(run.out), HasSubstr("STAGE: " + std::to_string(stage) + "/4"))
        << next << "\n"
        << run.out;
  }
  EXPECT_THAT(run.out, HasSubstr("Plan Complete"));
  std::string plan_required = *boxed_value(run.out, "[!] REQUIRED: ");
  EXPECT_THAT(plan_required, HasSubstr("--artifacts='<generated-files>'"));
  // Run with the placeholder left in, the line is no shell syntax error: update-stage says what
  // goes there and records nothing.
  const std::string state_before =
      plovet::testing::read_file(repo_ / "specs/001-user-login-with-e/.state/state.json");
  run = sh(plan_required);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("put the files you wrote in its place")) << run.err;
  EXPECT_EQ(plovet::testing::read_file(repo_ / "specs/001-user-login-with-e/.state/state.json"),
            state_before);
  plan_required.replace(plan_required.find("'<generated-files>'"), 19, "plan.md,research.md");
  run = sh(plan_required);
  EXPECT_EQ(run.status, 0) << run.err;
}

// The review loop alternates between its two stages, following the printed NEXT lines, until
// the iteration guard stops it at the configured maximum; with and without a feature state.
TEST_F(CliWalk, ReviewLoopStopsAtTheIterationLimit) {
  write_file(repo_ / "memory/config.json", R"({"workflows": {"max_iterations": 3}})");
  for (bool with_feature : {false, true}) {
    if (with_feature) {
      ASSERT_EQ(sh("diduvoder create-feature 'Loop check'").status, 0);
    }
    std::vector<std::string> headings;
    std::string next = "diduvoder review";
    for (int step = 0; step < 12; ++step) {
      ShellRun run = sh(next);
      ASSERT_EQ(run.status, 0) << run.err;
      headings.push_back(heading(run.out));
      auto found = boxed_value(run.out, "NEXT: ");
      if (!found) {
        EXPECT_THAT(run.out, HasSubstr("Maximum iterations exceeded"));
        break;
      }
      next = *found;
    }
    const std::vector<std::string> expected = {
        "STAGE: 1/2 - Deep Review",          "STAGE: 2/2 - Remediation", "STAGE: 1/2 - Deep Review",
        "STAGE: 2/2 - Remediation",          "STAGE: 1/2 - Deep Review", "STAGE: 2/2 - Remediation",
        "ERROR: Maximum iterations exceeded"};
    EXPECT_EQ(headings, expected) << (with_feature ? "with a feature state"
                                                   : "without a feature state");
  }
}

TEST_F(CliWalk, ConstitutionStagesAndTheImmediateEnd) {
  ShellRun run = sh("diduvoder constitution");
  EXPECT_EQ(heading(run.out), "STAGE: 1/3 - Initialize");
  const std::string next = *boxed_value(run.out, "NEXT: ");
  EXPECT_EQ(next, "diduvoder constitution --stage=2 --defaults  # or --principles='...'");

  run = sh(next);  // the shell drops the comment: --defaults
  EXPECT_THAT(run.out, HasSubstr("Default Constitution Principles:"));
  EXPECT_THAT(run.out, HasSubstr("Defaults (--defaults flag)"));
  EXPECT_EQ(*boxed_value(run.out, "NEXT: "), "diduvoder constitution --stage=3");

  run = sh("diduvoder constitution --stage=2 --principles='- Small steps: MUST merge daily'");
  EXPECT_THAT(run.out, Not(HasSubstr("Default Constitution Principles:")));
  EXPECT_THAT(run.out, HasSubstr("Small steps"));

  run = sh("diduvoder constitution --stage=3");
  EXPECT_EQ(heading(run.out), "STAGE: 3/3 - Generate");
  EXPECT_EQ(*boxed_value(run.out, "NEXT: "), "Workflow complete - Run /diduvoder.specify next");

  write_file(repo_ / "memory/constitution.md",
             "# Constitution\n\n- Small steps: MUST merge daily\n");
  run = sh("diduvoder constitution --stage=2 --defaults");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, Not(HasSubstr("STAGE")));
  EXPECT_THAT(run.out, Not(HasSubstr("Default Constitution Principles:")));
}

TEST_F(CliWalk, UsageErrorsAndListStages) {
  struct Case {
    const char* line;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"diduvoder nosuch", 2, "Error: "},
      {"diduvoder plan --stage=two", 2, "Error: "},
      {"diduvoder review --commits=abc", 2, "not a positive whole number"},
      {"diduvoder review --commits=-1", 2, "not a positive whole number"},
      {"diduvoder tests --commits=0", 2, "not a positive whole number"},
      {"diduvoder review --commits=1.5", 2, "not a positive whole number"},
      {"diduvoder update-stage 01-setup --status=done --prompt=plan", 2, "Error: "},
      {"diduvoder update-stage 99-nope --status=completed --prompt=plan", 1,
       "Error: Workflow plan has no stage 99-nope"},
      {"diduvoder list-stages nosuch", 1, "Error: Unknown workflow: nosuch"},
  };
  for (const auto& c : cases) {
    ShellRun run = sh(c.line);
    EXPECT_EQ(run.status, c.status) << c.line;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.line;
    EXPECT_EQ(run.out, "") << c.line;
  }
  ShellRun run = sh("diduvoder list-stages review");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("01-review"));
  EXPECT_EQ(sh("diduvoder --version").out, std::string("diduvoder ") + PLOVET_VERSION + "\n");
}

}  // namespace

namespace {

// On an analysis branch the front end fills in the analysis folder of that branch, so the NEXT
// lines of analyze-project (which never carry --analysis-dir) pass the folder guard.
TEST_F(CliWalk, AnalyzeProjectTakesTheAnalysisFolderFromTheBranch) {
  std::filesystem::create_directories(repo_ / ".analysis/shop/data");
  ShellRun run = sh("diduvoder analyze-project --stage=2");
  EXPECT_EQ(heading(run.out), "ERROR: Analysis directory not found") << run.out;

  plovet::testing::git(repo_.path(), {"checkout", "-q", "-b", "analysis/shop"});
  run = sh("diduvoder analyze-project --stage=2");
  EXPECT_THAT(heading(run.out), HasSubstr("STAGE: 2/")) << run.out;
  EXPECT_THAT(sh("diduvoder analyze-project --stage=2 --analysis-dir=.analysis/other").out,
              HasSubstr("ERROR: Analysis directory not found"));
}

// An agent that has gone into a folder of the code runs the printed lines from there: progress
// and reports still land at the repository root, and a folder it names stays its own.
TEST_F(CliWalk, FromAFolderBelowTheRootProgressAndReportsLandAtTheRoot) {
  fs::create_directories(repo_ / "backend/app");
  const fs::path root = fs::canonical(repo_.path());
  const std::string in_backend = "cd backend && ";
  for (const char* id : {"01-discover-structure", "02-architecture-overview", "03-component-pages"})
    ASSERT_EQ(
        sh(std::string("diduvoder update-stage ") + id + " --status=completed --prompt=deepwiki")
            .status,
        0);
  ShellRun run = sh(in_backend + "diduvoder deepwiki");
  EXPECT_THAT(heading(run.out), HasSubstr("STAGE: 4/7")) << run.out;
  run = sh(in_backend +
           "diduvoder update-stage 04-development-guide --status=completed --prompt=deepwiki");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(plovet::testing::read_file(repo_ / "wiki/state.json"),
              HasSubstr("04-development-guide"));
  EXPECT_THAT(heading(sh(in_backend + "diduvoder deepwiki").out), HasSubstr("STAGE: 5/7"));
  ASSERT_EQ(sh(in_backend + "diduvoder update-stage 01-discover-structure --status=completed "
                            "--prompt=deepwiki --wiki-dir=docs")
                .status,
            0);
  EXPECT_TRUE(fs::exists(repo_ / "backend/docs/state.json"));
  EXPECT_FALSE(fs::exists(repo_ / "backend/wiki"));

  // The prompt names the root's wiki, where the run read the progress, so the pages and the
  // update-stage line it gives do not start a second wiki in the current folder; its NEXT line
  // runs from here too.
  run = sh(in_backend + "diduvoder deepwiki");
  EXPECT_THAT(run.out, HasSubstr("Wiki directory: `" + (root / "wiki").string() + "`")) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("Wiki directory: `wiki`")));
  const std::optional<std::string> wiki_next = boxed_value(run.out, "NEXT: ");
  ASSERT_TRUE(wiki_next.has_value()) << run.out;
  EXPECT_THAT(heading(sh(in_backend + *wiki_next).out), HasSubstr("STAGE: 5/7"));
  EXPECT_THAT(sh("diduvoder deepwiki").out, HasSubstr("Wiki directory: `wiki`"));

  // A corrupt wiki state: update-stage names the file and a recovery line that works from here.
  write_file(repo_ / "wiki/state.json", "{");
  run = sh(in_backend +
           "diduvoder update-stage 05-data-and-interfaces --status=completed --prompt=deepwiki");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr((root / "wiki/state.json").string() + " is corrupted"));
  const size_t at = run.err.find("RECOVERY: ");
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string recovery = run.err.substr(at + 10, run.err.find('\n', at) - at - 10);
  run = sh(in_backend + recovery);
  EXPECT_EQ(heading(run.out), "STAGE: 1/7 - Discover Structure") << run.out;
  EXPECT_FALSE(fs::exists(repo_ / "wiki/state.json"));

  // analyze-project on an analysis branch finds the root's analysis folder, and so does the
  // NEXT line it prints.
  plovet::testing::git(repo_.path(), {"checkout", "-q", "-b", "analysis/shop"});
  fs::create_directories(repo_ / ".analysis/shop");
  run = sh(in_backend + "diduvoder analyze-project --stage=5");
  EXPECT_THAT(heading(run.out), HasSubstr("STAGE: 5/16")) << run.out;
  EXPECT_THAT(run.out, HasSubstr("--analysis-dir=" + (root / ".analysis/shop").string()));
  const std::optional<std::string> next = boxed_value(run.out, "NEXT: ");
  ASSERT_TRUE(next.has_value()) << run.out;
  EXPECT_THAT(heading(sh(in_backend + *next).out), HasSubstr("STAGE: 6/16"));
  EXPECT_FALSE(fs::exists(repo_ / "backend/.analysis"));
}

}  // namespace

namespace {

using plovet::testing::CliWalk;
using plovet::testing::ShellRun;
using ::testing::HasSubstr;
using ::testing::Not;

// After a loop has ended at its first stage (a clean pass), a run that names a scope starts a new
// loop on it at stage 1, and the printed lines keep the scope and name their stage, so the loop
// goes on over that scope.
TEST_F(CliWalk, AReviewOrTestsRunThatNamesAScopeStartsANewLoop) {
  ASSERT_EQ(sh("diduvoder create-feature 'Scoped loops'").status, 0);
  struct Case {
    const char* workflow;
    const char* scope;    // as the user types it
    const char* carried;  // as the NEXT lines carry it
    const char* first;    // the titles of the two stages
    const char* second;
  };
  const Case cases[] = {
      {"review", "--commits=3", "--commits=3", "Deep Review", "Remediation"},
      {"tests", "--since=2000-01-01", "--since=\"2000-01-01\"", "Coverage Review",
       "Implement Tests"},
      {"review", "--commits=007", "--commits=7", "Deep Review", "Remediation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.workflow) + " " + c.scope);
    const std::string command = std::string("diduvoder ") + c.workflow;
    ShellRun run = sh(command + " --stage=1");  // a clean pass ends here: the state keeps stage 1
    ASSERT_EQ(heading(run.out), std::string("STAGE: 1/2 - ") + c.first) << run.out;

    run = sh(command + " " + c.scope);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(heading(run.out), std::string("STAGE: 1/2 - ") + c.first) << run.out;
    std::string next = *boxed_value(run.out, "NEXT: ");
    EXPECT_EQ(next, command + " --stage=2 " + c.carried);

    run = sh(next);
    EXPECT_EQ(heading(run.out), std::string("STAGE: 2/2 - ") + c.second) << run.out;
    next = *boxed_value(run.out, "NEXT: ");
    EXPECT_EQ(next, command + " --stage=1 " + c.carried + " --iterations=1");
    run = sh(next);
    EXPECT_EQ(heading(run.out), std::string("STAGE: 1/2 - ") + c.first) << run.out;
  }
}

// A line printed for a review run that names no scope, after a loop that named one, carries that
// loop's scope: run as printed, it goes on over the same commits, not over another scope.
TEST_F(CliWalk, ARecoveryLineOfALoopCarriesTheScopeItRanOn) {
  ASSERT_EQ(sh("diduvoder create-feature 'Scoped loops'").status, 0);
  for (const auto& [scope, carried] :
       {std::pair<std::string, std::string>{"--commits=3", "--commits=3"},
        {"--since=2000-01-01", "--since=\"2000-01-01\""}}) {
    SCOPED_TRACE(scope);
    ASSERT_EQ(sh("diduvoder review " + scope).status, 0);
    ShellRun run = sh("diduvoder review --stage=5");
    ASSERT_EQ(heading(run.out), "ERROR: Invalid stage") << run.out;
    const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
    EXPECT_EQ(recovery, "diduvoder review " + carried);
    run = sh(recovery);
    EXPECT_EQ(heading(run.out), "STAGE: 1/2 - Deep Review") << run.out;
    EXPECT_EQ(*boxed_value(run.out, "NEXT: "), "diduvoder review --stage=2 " + carried);
  }
}

// The constitution of the repository root is the one every folder of the repository works on; a
// project folder the caller names must exist, and travels on the NEXT lines.
TEST_F(CliWalk, ConstitutionWorksOnTheRootAndKeepsANamedFolder) {
  std::filesystem::create_directories(repo_ / "docs");
  ShellRun run = sh("cd docs && diduvoder constitution");
  EXPECT_EQ(heading(run.out), "STAGE: 1/3 - Initialize");
  EXPECT_THAT(run.out, HasSubstr("Project directory: `" + repo_.path().string() + "`"));
  EXPECT_EQ(*boxed_value(run.out, "NEXT: "),
            "diduvoder constitution --stage=2 --defaults  # or --principles='...'");

  for (const char* missing : {"/nonexistent", "no-such-folder"}) {
    run = sh(std::string("diduvoder constitution --path=") + missing);
    EXPECT_EQ(run.status, 1) << missing;
    EXPECT_THAT(run.err, HasSubstr("Project path is not an existing folder: ")) << missing;
    EXPECT_EQ(run.out, "") << missing;
  }

  run = sh("diduvoder constitution --path=docs/");
  EXPECT_THAT(run.out, HasSubstr("Project directory: `docs`"));
  std::string next = *boxed_value(run.out, "NEXT: ");
  EXPECT_EQ(next,
            "diduvoder constitution --stage=2 --path=docs --defaults  # or --principles='...'");
  run = sh(next);
  EXPECT_EQ(heading(run.out), "STAGE: 2/3 - Collect Principles");
  EXPECT_EQ(*boxed_value(run.out, "NEXT: "), "diduvoder constitution --stage=3 --path=docs");

  plovet::testing::write_file(repo_ / "memory/constitution.md", "# Constitution\n\nAll set.\n");
  run = sh("cd docs && diduvoder constitution");
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, Not(HasSubstr("STAGE")));
  EXPECT_THAT(run.out, HasSubstr("complete"));
}

}  // namespace

namespace {

using plovet::testing::CliWalk;
using plovet::testing::ShellRun;
using ::testing::HasSubstr;

// A feature committed as the completion stage says (its files by name) leaves its progress files
// out, and they are ignored by git, so stage runs after the commit never block a switch to
// another feature's branch and back.
TEST_F(CliWalk, ProgressFilesStayOutOfCommitsAndBranchSwitches) {
  ASSERT_EQ(sh("diduvoder create-feature 'Alpha'").status, 0);
  plovet::testing::write_file(repo_ / "specs/001-alpha/spec.md", "# Alpha\n");
  plovet::testing::write_file(repo_ / "specs/001-alpha/checklists/requirements.md", "- [x] ok\n");
  ShellRun run = sh("diduvoder specify --stage=6");
  EXPECT_THAT(run.out, HasSubstr("git add"));
  EXPECT_THAT(run.out, HasSubstr("`.state/`"));
  ASSERT_EQ(sh("git add specs/001-alpha/spec.md specs/001-alpha/checklists/requirements.md && "
               "git -c user.name=t -c user.email=t@t commit -q -m spec")
                .status,
            0);

  ASSERT_EQ(sh("diduvoder specify").status, 0);  // rewrites the state file
  EXPECT_EQ(sh("git check-ignore -q specs/001-alpha/.state/state.json.lock").status, 0);
  EXPECT_EQ(sh("git status --porcelain").out, "");

  run = sh("git checkout -q main && diduvoder create-feature 'Beta' && git checkout -q 001-alpha");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sh("git branch --show-current").out, "001-alpha\n");
}

}  // namespace
