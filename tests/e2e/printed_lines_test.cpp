// Whole-binary runs of the lines an agent copies out of the framed blocks: NEXT lines that keep
// the analysis folder, RECOVERY lines that get past the error they were printed for, prompt lines
// that the frame does not break, and prompt texts that agree with themselves.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/unicode.hpp"
#include "plovet/core/emit.hpp"
#include "support/cli_walk.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::testing::CliWalk;
using plovet::testing::ShellRun;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kNamedFolder = "'.analysis/my analysis'";

// The command of the block's own NEXT line (a prompt may quote "NEXT: " in its text).
std::string next_line(const std::string& out) {
  std::string next;
  for (const std::string& line : plovet::base::split(out, "\n"))
    if (line.starts_with("| NEXT: ") && line.ends_with(" |"))
      next = plovet::base::trim(line.substr(8, line.size() - 10));
  return next;
}

// An --analysis-dir given on the command line is carried on every NEXT line of analyze-project,
// quoted, so the walk reaches the last stage on a branch that does not name the folder. A folder
// taken from the analysis branch is not carried.
TEST_F(CliWalk, AnalysisFolderTravelsOnEveryNextLine) {
  fs::create_directories(repo_ / ".analysis/my analysis/data");
  std::string next = "diduvoder analyze-project --stage=2 --analysis-dir=" + kNamedFolder;
  std::vector<std::string> headings;
  for (int step = 0; step < 20; ++step) {
    const ShellRun run = sh(next);
    ASSERT_EQ(run.status, 0) << run.err;
    headings.push_back(heading(run.out));
    ASSERT_THAT(headings.back(), StartsWith("STAGE: ")) << next << "\n" << run.out;
    const std::string found = next_line(run.out);
    if (found == "[Workflow Complete]") break;
    EXPECT_THAT(found, HasSubstr(" --analysis-dir=" + kNamedFolder)) << found;
    next = found;
  }
  EXPECT_EQ(headings.back(), "STAGE: 16/16 - Generate Final Artifacts (FINAL)");

  plovet::testing::git(repo_.path(), {"checkout", "-q", "-b", "analysis/shop"});
  fs::create_directories(repo_ / ".analysis/shop");
  const ShellRun run = sh("diduvoder analyze-project --stage=2");
  EXPECT_EQ(*boxed_value(run.out, "NEXT: "), "diduvoder analyze-project --stage=3");
}

struct RecoveryCase {
  const char* name;
  const char* folder;  // where the lines run, relative to the repository
  const char* setup;   // shell line run first, in the repository
  const char* line;    // the line that fails
  const char* error;   // the ERROR heading it prints
  bool run_again;      // the RECOVERY line prepares; the failing line is then run again
};

// Every guard's RECOVERY line (and those of the runner's own errors), run as printed in the
// folder where the error appeared, gets past that error: either it runs the stage itself, or it
// prepares what the stage needs. (The
// iteration limit of review and tests prints the settings to look at instead: that stop is meant
// to hold, so its line is advice and not a command. So is specify's missing description, whose
// placeholder stands for the description agreed with the user: see the test after this one.)
TEST_F(CliWalk, EveryRecoveryLineGetsPastItsError) {
  const RecoveryCase cases[] = {
      {"analyze-project without a project path", ".", "true", "diduvoder analyze-project",
       "Project path not found", false},
      {"the same from a sub-folder", "backend", "true", "diduvoder analyze-project",
       "Project path not found", false},
      {"no analysis folder at all", ".", "true", "diduvoder analyze-project --stage=5",
       "Analysis directory not found", false},
      {"an analysis folder off its branch", ".", "mkdir -p .analysis/shop/data",
       "diduvoder analyze-project --stage=5", "Analysis directory not found", false},
      {"an analysis folder seen from a sub-folder", "backend", "mkdir -p .analysis/shop/data",
       "diduvoder analyze-project --stage=5", "Analysis directory not found", false},
      {"an invalid scope", ".", "mkdir -p '.analysis/my analysis'",
       "diduvoder analyze-project --stage=8 --scope=b --analysis-dir='.analysis/my analysis'",
       "Invalid scope", false},
      {"a stage past the end of analyze-project", ".", "true",
       "diduvoder analyze-project --stage=17", "Invalid stage", false},
      {"a stage past the end of a named feature's workflow", ".",
       "diduvoder create-feature alpha >/dev/null && git checkout -q main",
       "diduvoder plan --stage=9 --feature-dir=001-alpha", "Invalid stage", false},
  };
  int number = 0;
  const auto check = [&](const RecoveryCase& c) {
    SCOPED_TRACE(c.name);
    const fs::path repo = repo_ / ("case" + std::to_string(++number));
    plovet::testing::init_repo(repo);
    fs::create_directories(repo / "backend");
    ASSERT_EQ(sh_in(repo, c.setup).status, 0);
    const fs::path folder = repo / c.folder;

    ShellRun run = sh_in(folder, c.line);
    ASSERT_EQ(heading(run.out), std::string("ERROR: ") + c.error) << run.out;
    const std::string recovery = *boxed_value(run.out, "RECOVERY: ");
    run = sh_in(folder, recovery);
    EXPECT_EQ(run.status, 0) << recovery << "\n" << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr(c.error))) << recovery << "\n" << run.out;
    if (c.run_again) run = sh_in(folder, c.line);
    EXPECT_THAT(heading(run.out), StartsWith("STAGE: ")) << recovery << "\n" << run.out;
  };
  for (const RecoveryCase& c : cases) check(c);

  // A feature folder without its state file (a fresh worktree or clone of the feature's branch)
  // meets no error at all, in each workflow that needs a state: the run starts the state record.
  for (const char* workflow : {"clarify", "plan", "tasks", "implement", "checklist", "analyze"}) {
    SCOPED_TRACE(workflow);
    const fs::path repo = repo_ / ("case" + std::to_string(++number));
    plovet::testing::init_repo(repo);
    ASSERT_EQ(sh_in(repo, "git checkout -q -b 001-bare && mkdir -p specs/001-bare").status, 0);
    const ShellRun run = sh_in(repo, std::string("diduvoder ") + workflow);
    EXPECT_THAT(heading(run.out), StartsWith("STAGE: 1/")) << run.out;
    EXPECT_TRUE(fs::exists(repo / "specs/001-bare/.state/state.json"));
  }
}

// The printed lines that make a new feature hold a placeholder for the description agreed with
// the user. Run as printed (the quotes copied along or not), create-feature refuses it, saying
// to put the real description there, and makes no branch and no folder; specify's RECOVERY line
// for a missing description meets the same block again.
TEST_F(CliWalk, TheFeaturePlaceholderIsNoDescription) {
  const ShellRun off_branch = sh("diduvoder plan");
  ASSERT_EQ(heading(off_branch.out), "ERROR: No feature branch detected") << off_branch.out;
  const ShellRun no_folder = sh("diduvoder specify --stage=4");
  ASSERT_EQ(heading(no_folder.out), "ERROR: Feature folder not found") << no_folder.out;
  for (const std::string& line :
       {*boxed_value(off_branch.out, "RECOVERY: "), *boxed_value(no_folder.out, "RECOVERY: "),
        std::string("diduvoder create-feature 'feature description'"),
        std::string("diduvoder create-feature 'your feature description'"),
        std::string("diduvoder create-feature '<feature description>'"),
        std::string("diduvoder create-feature \"'your feature'\""),
        std::string("diduvoder create-feature -- \"'<feature description>'\"")}) {
    SCOPED_TRACE(line);
    const ShellRun refused = sh(line);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("put the real description"));
    EXPECT_EQ(sh("git branch --list '0*'").out, "");
    EXPECT_FALSE(fs::exists(repo_ / "specs"));
  }
  for (const char* placeholder :
       {"your feature", "feature description", "'<feature description>'"}) {
    const ShellRun run =
        sh(std::string("diduvoder specify --stage=3 --feature=\"") + placeholder + "\"");
    EXPECT_EQ(heading(run.out), "ERROR: Missing --feature") << placeholder << "\n" << run.out;
  }

  const ShellRun failed = sh("diduvoder specify --stage=3");
  ASSERT_EQ(heading(failed.out), "ERROR: Missing --feature") << failed.out;
  const std::string recovery = *boxed_value(failed.out, "RECOVERY: ");
  EXPECT_EQ(recovery, "diduvoder specify --stage=3 --feature='your feature description'");
  for (const std::string& line :
       {recovery, std::string("diduvoder specify --stage=3 "
                              "--feature=' your feature description '")}) {
    EXPECT_EQ(sh(line).out, failed.out) << line;
  }
  const ShellRun run = sh("diduvoder specify --stage=3 --feature='User login'");
  EXPECT_EQ(heading(run.out), "STAGE: 3/6 - Branch Setup") << run.out;
}

// The RECOVERY line of a corrupted state of a named feature, printed by the workflow's block or
// by update-stage, runs as printed from a sub-folder off the feature's branch: it removes the
// state file and restarts the workflow on that feature.
TEST_F(CliWalk, CorruptedStateRecoveryRunsFromASubFolderOffTheBranch) {
  const fs::path folder = repo_ / "backend";
  fs::create_directories(folder);
  ASSERT_EQ(sh("diduvoder create-feature alpha >/dev/null && git checkout -q main").status, 0);
  const fs::path state_file = repo_ / "specs/001-alpha/.state/state.json";
  const std::string update =
      "diduvoder update-stage 01-initialization --prompt=plan --status=completed ";
  for (const std::string line :
       {std::string("diduvoder plan --feature-dir=001-alpha"),
        std::string("diduvoder plan --feature-dir=../specs/001-alpha"),
        update + "--feature-dir=001-alpha", update + "--feature-dir=../specs/001-alpha"}) {
    SCOPED_TRACE(line);
    plovet::testing::write_file(state_file, "{x");
    const ShellRun failed = sh_in(folder, line);
    const std::string printed = failed.out + failed.err;
    const std::size_t at = printed.find("RECOVERY: ");
    ASSERT_NE(at, std::string::npos) << printed;
    std::string recovery = printed.substr(at + 10, printed.find('\n', at) - at - 10);
    if (recovery.ends_with(" |"))
      recovery = plovet::base::trim(recovery.substr(0, recovery.size() - 2));
    const ShellRun run = sh_in(folder, recovery);
    EXPECT_EQ(run.status, 0) << recovery << "\n" << run.err;
    // The corrupted file is gone; the restarted workflow starts a fresh record.
    EXPECT_THAT(plovet::testing::read_file(state_file), HasSubstr("\"plan\"")) << recovery;
    EXPECT_THAT(run.out, Not(HasSubstr("Corrupted state file"))) << recovery;
    EXPECT_THAT(run.out, Not(HasSubstr("No feature branch detected"))) << recovery;
  }
}

// The RECOVERY line of the project path names the repository root, quoted, and the stage it
// was printed for; the scope's line keeps the options the NEXT line carries.
TEST_F(CliWalk, RecoveryLinesNameTheRootAndTheStage) {
  fs::create_directories(repo_ / "my project/.git");
  const fs::path root = repo_ / "my project";
  fs::create_directories(root / "src");
  ShellRun run = sh_in(root / "src", "diduvoder analyze-project --stage=1");
  EXPECT_EQ(*boxed_value(run.out, "RECOVERY: "),
            "diduvoder analyze-project --stage=1 --path='" + fs::canonical(root).string() + "'");
  fs::create_directories(repo_ / ".analysis/x");
  run = sh("diduvoder analyze-project --stage=8 --scope=C --analysis-dir=.analysis/x");
  EXPECT_EQ(*boxed_value(run.out, "RECOVERY: "),
            "diduvoder analyze-project --stage=8 --scope=A --analysis-dir=.analysis/x");
}

// Inside a boxed line, outside fenced code blocks: whether an inline code span was cut open.
bool cuts_a_code_span(const std::string& out) {
  bool in_code_block = false;
  for (const std::string& line : plovet::base::split(out, "\n")) {
    if (line.find("| ") != 0) continue;
    const std::string text = plovet::base::trim(line.substr(2));
    if (text.starts_with("```") || text.starts_with("~~~")) {
      in_code_block = !in_code_block;
      continue;
    }
    if (!in_code_block && std::count(text.begin(), text.end(), '`') % 2 == 1) return true;
  }
  return false;
}

// No printed prompt cuts a command inside its code span (a quoted path with a blank included),
// and the first stage lists each context entry on one line of the frame.
TEST_F(CliWalk, PromptLinesAreNotBrokenInTheFrame) {
  fs::create_directories(repo_ / ".analysis/my analysis/data");
  for (int stage = 1; stage <= 16; ++stage) {
    const std::string line = "diduvoder analyze-project --stage=" + std::to_string(stage) +
                             " --path=. --analysis-dir=" + kNamedFolder;
    const ShellRun run = sh(line);
    EXPECT_THAT(heading(run.out), StartsWith("STAGE: ")) << line;
    EXPECT_FALSE(cuts_a_code_span(run.out)) << line << "\n" << run.out;
  }
  for (int stage = 1; stage <= 7; ++stage) {
    const std::string line = "diduvoder deepwiki --stage=" + std::to_string(stage);
    const ShellRun run = sh(line);
    EXPECT_FALSE(cuts_a_code_span(run.out)) << line << "\n" << run.out;
  }
  EXPECT_THAT(sh("diduvoder analyze-project --stage=3 --analysis-dir=" + kNamedFolder).out,
              HasSubstr("`diduvoder enumerate --path=PROJECT > '.analysis/my "
                        "analysis'/data/enumeration.json`"));

  const ShellRun run = sh("diduvoder review");
  const std::vector<std::string> lines = plovet::base::split(run.out, "\n");
  using plovet::core::emit::_format_box_line;
  const auto context = std::find(lines.begin(), lines.end(), _format_box_line("Context:"));
  ASSERT_NE(context, lines.end()) << run.out;
  std::string scope_command;
  for (auto it = context + 1; it != lines.end() && *it != _format_box_line(""); ++it) {
    EXPECT_THAT(*it, StartsWith("|   ")) << run.out;
    // An entry past the frame's right edge stands open on the right, like a prompt's command.
    if (plovet::base::cp_length(*it) > 68) {
      EXPECT_THAT(*it, Not(::testing::EndsWith(" |"))) << run.out;
    } else {
      EXPECT_THAT(*it, ::testing::EndsWith(" |")) << run.out;
    }
    if (it->starts_with("|   scope_command: ")) scope_command = it->substr(19);
  }
  EXPECT_THAT(scope_command, HasSubstr("|| MAIN=main; git diff --name-only"));
  EXPECT_THAT(scope_command, ::testing::EndsWith("2>/dev/null"));
  EXPECT_EQ(sh(scope_command).status, 0) << scope_command;
}

// The first analysis stage run without --path says that --path is needed (not that the path
// given does not exist); its Context block's scope command ends as the command does, with no
// frame bar after it, and runs as printed.
TEST_F(CliWalk, TheFirstAnalysisStageNamesWhatItNeeds) {
  ShellRun run = sh("diduvoder analyze-project");
  ASSERT_EQ(heading(run.out), "ERROR: Project path not found") << run.out;
  EXPECT_THAT(run.out, HasSubstr("This stage needs the project to analyse")) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("does not exist"))) << run.out;
  run = sh("diduvoder analyze-project --path=no-such-folder");
  EXPECT_THAT(run.out, HasSubstr("does not exist")) << run.out;

  run = sh("diduvoder analyze-project --path=.");
  ASSERT_EQ(heading(run.out), "STAGE: 1/16 - Setup & Scope") << run.out;
  std::string scope_command;
  for (const std::string& line : plovet::base::split(run.out, "\n"))
    if (line.starts_with("|   scope_command: ")) scope_command = line.substr(19);
  ASSERT_FALSE(scope_command.empty()) << run.out;
  EXPECT_THAT(scope_command, ::testing::EndsWith("2>/dev/null"));
  EXPECT_EQ(sh(scope_command).status, 0) << scope_command;
}

// The completion blocks of the wiki spell its name one way; the configuration page's section of
// sources no longer shares its name with the sources every page ends with; the last analysis
// stage no longer explains a block that no option prints; the help says what an unknown
// priority does.
TEST_F(CliWalk, PromptTextsAgreeWithThemselves) {
  ShellRun run = sh("diduvoder deepwiki --stage=7");
  EXPECT_THAT(run.out, HasSubstr("| COMPLETE: DeepWiki Complete "));
  run =
      sh("diduvoder update-stage 07-glossary-and-review --status=completed --prompt=deepwiki "
         "&& diduvoder deepwiki");
  EXPECT_THAT(run.out, HasSubstr("| COMPLETE: DeepWiki Complete "));

  run = sh("diduvoder deepwiki --stage=6");
  EXPECT_THAT(run.out, HasSubstr("`## Configuration Sources`"));
  EXPECT_THAT(run.out, Not(HasSubstr("`## Sources`:")));

  fs::create_directories(repo_ / ".analysis/x");
  run = sh("diduvoder analyze-project --stage=16 --analysis-dir=.analysis/x");
  EXPECT_THAT(heading(run.out), StartsWith("STAGE: 16/16"));
  EXPECT_THAT(run.out, Not(HasSubstr("REPORT CHUNK")));

  EXPECT_THAT(sh("diduvoder deepwiki --help").out, HasSubstr("any other value selects every"));
}

// The first stage of analyze-project run from a folder below the root names the analysis folders
// of the repository root: its mkdir line, run as printed there on the analysis branch, makes the
// folder in which the next stage, run from the same folder, finds the analysis.
TEST_F(CliWalk, AnAnalysisStartedInASubFolderLandsAtTheRoot) {
  const fs::path folder = repo_ / "backend";
  fs::create_directories(folder);
  const ShellRun first = sh_in(folder, "diduvoder analyze-project --path=..");
  ASSERT_EQ(heading(first.out), "STAGE: 1/16 - Setup & Scope") << first.out;
  const std::size_t at = first.out.find("`mkdir -p ");
  ASSERT_NE(at, std::string::npos) << first.out;
  std::string mkdir = first.out.substr(at + 1, first.out.find('`', at + 1) - at - 1);
  mkdir.replace(mkdir.find("<folder>"), 8, "shop");
  EXPECT_THAT(first.out, HasSubstr("`ls " + (repo_ / ".analysis").string() + "`"));

  ASSERT_EQ(sh_in(folder, "git checkout -q -b analysis/shop && " + mkdir).status, 0) << mkdir;
  EXPECT_TRUE(fs::is_directory(repo_ / ".analysis/shop/data")) << mkdir;
  const std::string next = next_line(first.out);
  const ShellRun second = sh_in(folder, next);
  EXPECT_EQ(heading(second.out), "STAGE: 2/16 - Input Collection") << next << "\n" << second.out;
}

// A stage past the end of a workflow, or below its start, is met by going on where the recorded
// progress stands: the RECOVERY line is the bare command, which runs the stage after the one
// recorded last; the message names the restart at stage 1 too.
TEST_F(CliWalk, AnOutOfRangeStageGoesOnWhereTheProgressStands) {
  struct Case {
    const char* setup;
    const char* line;
    const char* recovery;
    const char* heading;
  };
  const Case cases[] = {
      {"for s in 01-discover-structure 02-architecture-overview 03-component-pages; do "
       "diduvoder update-stage $s --status=completed --prompt=deepwiki || exit 1; done",
       "diduvoder deepwiki --stage=9", "diduvoder deepwiki", "STAGE: 4/7 - Development Guide"},
      {"diduvoder create-feature alpha && diduvoder plan", "diduvoder plan --stage=0",
       "diduvoder plan", "STAGE: 2/4 - Setup"},
      {"true", "diduvoder review --stage=3 --commits=2", "diduvoder review --commits=2",
       "STAGE: 1/2 - Deep Review"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(sh(c.setup).status, 0);
    ShellRun run = sh(c.line);
    ASSERT_EQ(heading(run.out), "ERROR: Invalid stage") << run.out;
    EXPECT_EQ(*boxed_value(run.out, "RECOVERY: "), c.recovery);
    EXPECT_THAT(run.out, HasSubstr("--stage=1"));
    run = sh(c.recovery);
    EXPECT_EQ(heading(run.out), c.heading) << run.out;
  }
}

// The rows of a table that a prompt has the agent copy print without the frame's bar after them,
// so a copy gets no empty last cell; other lines keep their frame.
TEST_F(CliWalk, TableRowsPrintWithoutTheFramesBar) {
  const ShellRun run = sh("diduvoder analyze-project --stage=1 --path=.");
  const std::vector<std::string> lines = plovet::base::split(run.out, "\n");
  for (const char* row :
       {"| Item | Value |",
        "| Scope | A (full application) / B (cross-cutting concern: <concern>) |"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("| ") + row), lines.end())
        << row << "\n"
        << run.out;
  for (const std::string& line : lines) {
    if (line.starts_with("| |")) EXPECT_THAT(line, Not(::testing::EndsWith("| |"))) << line;
    if (line.starts_with("| STAGE") || line.starts_with("| NEXT"))
      EXPECT_THAT(line, ::testing::EndsWith(" |")) << line;
  }
}

}  // namespace
