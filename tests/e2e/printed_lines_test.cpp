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
// to hold, so its line is advice and not a command.)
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
      {"a feature workflow off a feature branch", ".", "true", "diduvoder plan",
       "No feature branch detected", true},
      {"a stage past the end of a named feature's workflow", ".",
       "diduvoder create-feature alpha >/dev/null && git checkout -q main",
       "diduvoder plan --stage=9 --feature-dir=001-alpha", "Invalid stage", false},
      {"specify without the feature", ".", "true", "diduvoder specify --stage=3",
       "Missing --feature", false},
      {"specify without a feature folder", ".", "true", "diduvoder specify --stage=4",
       "Feature folder not found", true},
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

  // A feature folder without its state file, in each workflow that needs one.
  for (const char* workflow : {"clarify", "plan", "tasks", "implement", "checklist", "analyze"}) {
    const std::string line = std::string("diduvoder ") + workflow;
    check({workflow, ".", "git checkout -q -b 001-bare && mkdir -p specs/001-bare", line.c_str(),
           "State not initialized", true});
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
  for (auto it = context + 1; it != lines.end() && *it != _format_box_line(""); ++it) {
    EXPECT_THAT(*it, StartsWith("|   ")) << run.out;
    EXPECT_THAT(*it, ::testing::EndsWith(" |")) << run.out;
  }
  EXPECT_THAT(run.out, HasSubstr("|| MAIN=main; git diff --name-only"));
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

}  // namespace
