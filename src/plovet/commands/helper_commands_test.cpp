/*
 * Tests the helper commands in a fresh repository with the working directory at its root. It
 * checks the create-feature report and the state it records, and update-stage in the branch's
 * feature, a named feature and the wiki state. It also checks update-stage's refusals and its
 * corrupt-state message against the recovery line the workflow command prints, and list-stages for
 * a table workflow, the constitution and an unknown workflow.
 */
#include "plovet/commands/helper_commands.hpp"

#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/stages.hpp"
#include "support/test_support.hpp"

namespace plovet::commands::helper_commands {
namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::CwdGuard;
using plovet::testing::init_repo;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using ::testing::HasSubstr;

// A repository on main, with the working directory at its root for the test's lifetime.
class HelperCommands : public ::testing::Test {
 protected:
  // The guard is emplaced only after the repository exists. Members are destroyed in reverse
  // order, so the old working directory is restored before the temporary folder goes.
  HelperCommands() {
    init_repo(repo_.path());
    cwd_.emplace(repo_.path());
  }

  Value state_of(const std::string& branch) const {
    return Value::parse(read_file(repo_ / "specs" / branch / ".state/state.json"));
  }

  TempDir repo_;
  std::optional<CwdGuard> cwd_;
};

TEST_F(HelperCommands, CreateFeatureReportsTheBranchFolderAndRecordedStage) {
  std::ostringstream out;
  run_create_feature("User login", std::string("PROJ-7"), out);
  EXPECT_EQ(out.str(),
            "Created feature 001\n"
            "BRANCH: 001-user-login\n"
            "FEATURE_DIR: specs/001-user-login\n"
            "JIRA: PROJ-7\n"
            "Recorded specify at stage 03-branch-setup (in progress) in "
            "specs/001-user-login/.state/state.json\n");
  // create-feature leaves specify in progress at the branch stage.
  EXPECT_EQ(state_of("001-user-login")["specify"]["current_stage"], "03-branch-setup");

  std::ostringstream second;
  // Numbering continues from the first feature, giving 002.
  run_create_feature("Second", std::string(""), second);  // an empty ticket is not shown
  EXPECT_EQ(second.str().find("JIRA"), std::string::npos);
  EXPECT_THAT(second.str(), HasSubstr("BRANCH: 002-second\n"));
}

TEST_F(HelperCommands, UpdateStageRecordsInTheFeatureOfTheBranchOrTheNamedOne) {
  std::ostringstream out;
  run_create_feature("Login", std::nullopt, out);
  // The create-feature report is cleared so only the update line is compared.
  out.str("");
  // No folder is named, so the feature comes from the current branch, 001-login, which
  // create-feature left checked out.
  run_update_stage(
      {.stage_id = "04-design", .status = "completed", .prompt = "plan", .artifacts = "plan.md"},
      out);
  const fs::path state_file = repo_ / "specs/001-login/.state/state.json";
  EXPECT_EQ(out.str(),
            "Recorded plan stage 04-design as completed in " + state_file.string() + "\n");
  const Value state = state_of("001-login");
  EXPECT_EQ(state["plan"]["status"], "completed");
  EXPECT_EQ(state["plan"]["context"]["artifacts"], "plan.md");

  // On main no feature folder matches, so the update is refused.
  plovet::testing::git(repo_.path(), {"checkout", "-q", "main"});
  EXPECT_THROW(
      run_update_stage({.stage_id = "01-setup", .status = "in_progress", .prompt = "tasks"}, out),
      base::ValueError);
  std::ostringstream named;
  run_update_stage({.stage_id = "01-setup",
                    .status = "in_progress",
                    .prompt = "analyze",
                    .feature_dir = "001-login"},
                   named);
  EXPECT_EQ(
      named.str(),
      "Recorded analyze stage 01-setup as in_progress in specs/001-login/.state/state.json\n");
  // A named folder that does not exist raises FileNotFoundError.
  EXPECT_THROW(run_update_stage({.stage_id = "01-setup",
                                 .status = "completed",
                                 .prompt = "analyze",
                                 .feature_dir = "nosuch"},
                                out),
               base::FileNotFoundError);
}

TEST_F(HelperCommands, UpdateStageOfDeepwikiCompletesTheWikiAtItsLastStage) {
  std::ostringstream out;
  run_update_stage(
      {.stage_id = "01-discover-structure", .status = "completed", .prompt = "deepwiki"}, out);
  EXPECT_EQ(out.str(),
            "Recorded deepwiki stage 01-discover-structure as completed in wiki/state.json\n");
  // Completing the first stage leaves the wiki incomplete.
  EXPECT_EQ(Value::parse(read_file(repo_ / "wiki/state.json"))["workflow_complete"], false);

  // The last stage, in a named wiki folder whose state starts fresh, so only this stage is listed
  // and the wiki is complete.
  run_update_stage({.stage_id = "07-glossary-and-review",
                    .status = "completed",
                    .prompt = "deepwiki",
                    .wiki_dir = "docs/wiki"},
                   out);
  const Value wiki = Value::parse(read_file(repo_ / "docs/wiki/state.json"));
  EXPECT_EQ(wiki["workflow_complete"], true);
  EXPECT_EQ(wiki["stages_complete"], Value::array({"07-glossary-and-review"}));
}

TEST_F(HelperCommands, UpdateStageRefusesUnknownWorkflowsAndStages) {
  struct Case {
    const char* prompt;
    const char* stage_id;
    const char* message;
  };
  // An unknown workflow, a wrong stage of a known one, and a stage id deepwiki does not have.
  const Case cases[] = {
      {"nosuch", "01-setup", "Unknown workflow: nosuch"},
      {"plan", "99-nope", "Workflow plan has no stage 99-nope"},
      {"deepwiki", "01-initialization", "Workflow deepwiki has no stage 01-initialization"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    try {
      run_update_stage({.stage_id = c.stage_id, .status = "completed", .prompt = c.prompt}, out);
      ADD_FAILURE() << c.prompt << ": no error";
    } catch (const base::ValueError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    // Each refusal writes nothing and, as checked after the loop, creates no wiki folder.
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_FALSE(fs::exists(repo_ / "wiki"));
}

// The command on the RECOVERY line of a framed ERROR block.
std::string recovery_of(const std::string& block) {
  const size_t at = block.find("RECOVERY: ");
  if (at == std::string::npos) return "";
  // Skips the ten characters of "RECOVERY: ", stops at the line end, then drops the frame's " |"
  // border and the padding.
  std::string line = block.substr(at + 10, block.find('\n', at) - at - 10);
  if (line.ends_with(" |")) line.resize(line.size() - 2);
  return base::trim(line);
}

// update-stage on a state file that is not a valid state names the file and gives the recovery
// line of the workflow command's "Corrupted state file" block; the file stays as it was.
TEST_F(HelperCommands, UpdateStageOnACorruptStateNamesTheFileAndHowToStartOver) {
  // A feature branch, so the case without a named folder finds 001-login.
  plovet::testing::git(repo_.path(), {"checkout", "-q", "-b", "001-login"});
  struct Case {
    std::string label;
    UpdateStageOptions options;
    fs::path state_file;     // as the message names it
    Value workflow_options;  // the workflow command that prints the block, when it names the same
  };
  // The branch case reports the state file by its canonical absolute path, so the expected path is
  // built the same way.
  const fs::path branch_state = fs::canonical(repo_.path()) / "specs/001-login/.state/state.json";
  const std::vector<Case> cases = {
      {"named feature",
       {.stage_id = "02-setup",
        .status = "completed",
        .prompt = "plan",
        .feature_dir = "001-login"},
       "specs/001-login/.state/state.json",
       Value::object()},
      {"feature of the branch",
       {.stage_id = "02-setup", .status = "completed", .prompt = "plan"},
       branch_state,
       nullptr},
      {"default wiki",
       {.stage_id = "02-architecture-overview", .status = "completed", .prompt = "deepwiki"},
       "wiki/state.json",
       Value::object()},
      {"named wiki",
       {.stage_id = "02-architecture-overview",
        .status = "completed",
        .prompt = "deepwiki",
        .wiki_dir = "docs/my wiki"},
       "docs/my wiki/state.json",
       Value{{"wiki_dir", "docs/my wiki"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Truncated JSON that cannot be decoded; it is rewritten before each case.
    plovet::testing::write_file(repo_ / c.state_file, "{\"plan\": ");
    std::string message;
    try {
      std::ostringstream out;
      run_update_stage(c.options, out);
      ADD_FAILURE() << "no error";
    } catch (const base::JsonDecodeError& error) {
      message = error.what();
    }
    EXPECT_THAT(message, ::testing::StartsWith((c.options.prompt == "plan" ? "Feature" : "Wiki") +
                                               std::string(" state file ") + c.state_file.string() +
                                               " is corrupted: "));
    std::string recovery;
    // No workflow-command call prints the same recovery for the branch case, so the expected
    // command is spelled out: remove the state file and run plan from stage 1.
    if (c.workflow_options.is_null()) {
      recovery = "rm " + branch_state.string() + " && diduvoder plan --stage=1";
    } else {
      std::ostringstream block;
      // The workflow command, given the same folder and options, prints its own block; its
      // recovery command must equal the one in the message.
      core::stages::run_staged_command(c.options.prompt, std::nullopt, std::nullopt,
                                       c.options.feature_dir, c.workflow_options, block);
      ASSERT_THAT(block.str(), HasSubstr("ERROR: Corrupted state file"));
      recovery = recovery_of(block.str());
    }
    EXPECT_THAT(message, ::testing::EndsWith("\nRECOVERY: " + recovery));
    // The corrupt file is left exactly as written.
    EXPECT_EQ(read_file(repo_ / c.state_file), "{\"plan\": ");
  }
}

TEST(ListStages, TablesShowTheirGraphAndTheConstitutionItsOrder) {
  std::ostringstream review;
  run_list_stages("review", review);
  EXPECT_THAT(review.str(),
              ::testing::StartsWith("Workflow: review\n================\n\n[INIT] 1. 01-review\n"));
  EXPECT_THAT(review.str(), ::testing::EndsWith("   -> [default] 01-review\n\n"));

  std::ostringstream constitution;
  run_list_stages("constitution", constitution);
  // The constitution has no table, so its prompt-store order is listed.
  EXPECT_EQ(constitution.str(), "1. 01-initialize\n2. 02-collect-principles\n3. 03-generate\n");

  std::ostringstream none;
  EXPECT_THROW(run_list_stages("nosuch", none), base::ValueError);
  // An unknown workflow writes nothing before throwing.
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace plovet::commands::helper_commands
