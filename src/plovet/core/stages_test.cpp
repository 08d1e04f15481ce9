/*
 * Tests the staged-command runner: how a feature state path is built from a folder name, which
 * commands belong to each command set, how a run's execution context is put together from fixed
 * fields, stored prompt values and caller options, and what run_staged_command prints and records.
 * Most tests use the StagedCommand fixture, which builds a git repository on branch 001-login with
 * its feature folder and works from its root. Its run helper captures everything the runner prints
 * as one string. Expected error and completion blocks are rendered with the same emit functions
 * the runner calls, so tests compare whole blocks without restating the box layout. State files
 * are read back after each run, and comparing their bytes before and after shows that a failing
 * run wrote nothing.
 */
#include "plovet/core/stages.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "plovet/base/errors.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/state.hpp"
#include "support/test_support.hpp"

namespace plovet::core::stages {
namespace {

namespace fs = std::filesystem;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::git;
using plovet::testing::init_repo;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// A state holding only a specify record, in progress at 03-branch-setup. Tests use it so that plan
// and review start with no record, and they compare its specify part afterwards to show a run
// leaves other commands' records alone.
constexpr const char* kSpecifyOnly =
    R"({"specify": {"status": "in_progress", "current_stage": "03-branch-setup"}})";
// The stage ids given to _auto_detect_stage in the detection tests. The recorded 03-branch-setup
// is the third of six, so an in-progress record there detects stage 4, the stage after it.
const std::vector<std::string> kSpecifyStages{"01-initialization", "02-input-collection",
                                              "03-branch-setup",   "04-generate-spec",
                                              "05-validate-spec",  "06-complete"};
// The seven deepwiki stage ids in order. Wiki states in the detection and completion tests are
// built from them, and a state listing all seven as complete has no stage left to run.
const std::vector<std::string> kWikiIds{"01-discover-structure",  "02-architecture-overview",
                                        "03-component-pages",     "04-development-guide",
                                        "05-data-and-interfaces", "06-configuration-and-operations",
                                        "07-glossary-and-review"};

// Renders the block emit::emit_error writes for this type, message and recovery command with empty
// details. Runner output is compared against it whole, so any change to the block format affects
// both sides of the comparison equally.
std::string error_block(const std::string& type, const std::string& message,
                        const std::string& recovery) {
  std::ostringstream out;
  emit::emit_error(type, message, {.recovery_cmd = recovery, .details = {}}, out);
  return out.str();
}

// Renders the completion block with the fixed title "DeepWiki Complete" and no artifacts; only the
// deepwiki completion test compares against it.
std::string complete_block(const std::string& summary, std::vector<std::string> next_steps) {
  std::ostringstream out;
  emit::emit_complete({.title = "DeepWiki Complete",
                       .summary = summary,
                       .next_steps = std::move(next_steps),
                       .artifacts = {}},
                      out);
  return out.str();
}

// The text of the boxed line that begins with `label`, without the frame; "" when absent.
std::string boxed_line(const std::string& output, const std::string& label) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Only a line that starts with the left frame "| " followed directly by the label matches, so
    // an indented context line such as "  feature_dir: " needs its two leading blanks in the
    // label.
    if (line.rfind("| " + label, 0) != 0) continue;
    std::string text = line.substr(2);
    // For example "| STAGE: 2/4 - Setup      |" loses its left frame, then " |", then its padding,
    // which leaves "STAGE: 2/4 - Setup".
    if (text.size() >= 2 && text.ends_with(" |")) text.resize(text.size() - 2);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return "";
}

// `label` + `value` as boxed_line gives it back: without blanks at the end.
std::string shown(const std::string& label, const std::string& value) {
  // Trimming matters for empty values: shown("  feature: ", "") gives "  feature:", which is what
  // boxed_line returns once the padding after the colon is removed.
  std::string text = label + value;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A repository on feature branch 001-login with its feature folder; the working directory is
// the repository root for the test's lifetime.
class StagedCommand : public ::testing::Test {
 protected:
  // The repository and the feature folder are created before the working directory moves into
  // root, so relative folder names given to the runner resolve inside this repository.
  void SetUp() override {
    init_repo(root, "001-login");
    fs::create_directories(root / "specs/001-login");
    cwd.emplace(root);
  }

  // The state file of the branch's own feature folder; read_state parses it so a test can look at
  // one command's record, such as read_state()["plan"].
  fs::path state_file() const { return root / "specs/001-login/.state/state.json"; }
  void write_state(const std::string& json) const { write_file(state_file(), json); }
  Value read_state() const { return Value::parse(read_file(state_file())); }
  // The wiki directory is relative to root and defaults to "wiki", the directory a deepwiki run
  // uses when no wiki_dir option is given.
  void write_wiki_state(const std::string& json, const fs::path& dir = "wiki") const {
    write_file(root / dir / "state.json", json);
  }
  Value read_wiki_state(const fs::path& dir = "wiki") const {
    return Value::parse(read_file(root / dir / "state.json"));
  }
  // With -B, git creates the branch or resets it to the current commit, so switching back and
  // forth between main and 001-login works in any order.
  void checkout(const std::string& branch) const { git(root, {"checkout", "-q", "-B", branch}); }

  // The third runner argument is always nullopt here. Exceptions from the runner propagate to the
  // test; only what was printed before returning ends up in the string.
  static std::string run(const std::string& command,
                         std::optional<std::int64_t> stage = std::nullopt,
                         std::optional<std::string> feature_dir = std::nullopt,
                         const Value& context = Value::object()) {
    std::ostringstream out;
    run_staged_command(command, stage, std::nullopt, std::move(feature_dir), context, out);
    return out.str();
  }

  // Members are initialised in declaration order: root is derived from tmp, and cwd is destroyed
  // first, so the old working directory is restored before tmp's destructor runs.
  TempDir tmp;
  fs::path root = tmp / "repo";
  // GIT_CEILING_DIRECTORIES stops git from searching above the temporary directory, so repository
  // lookup never reaches an enclosing repository outside the test.
  EnvGuard ceiling{"GIT_CEILING_DIRECTORIES", tmp.path().native()};
  // Kept optional so the guard is entered only in SetUp, after the repository exists.
  std::optional<CwdGuard> cwd;
};

// The cases set out the rule. An absent or empty folder gives the placeholder path. A bare name
// gets "specs/" in front. A folder already starting with "specs/" or "specs\\", or one that looks
// absolute (a leading "/", a "\\\\" share, or a colon as second character), is kept as written.
// "Specs/x" shows the prefix check is case-sensitive, and a single leading backslash does not
// count as absolute. The appended part always uses forward slashes.
TEST(BuildStatePath, NamesTheStateFileOfTheFolderAsWritten) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "specs/<feature-dir>/.state/state.json"},
      {"", "specs/<feature-dir>/.state/state.json"},
      {"001-login", "specs/001-login/.state/state.json"},
      {"specs/001-login", "specs/001-login/.state/state.json"},
      {"specs\\001-login", "specs\\001-login/.state/state.json"},
      {"/work/app/specs/001-login", "/work/app/specs/001-login/.state/state.json"},
      {"\\\\server\\specs\\x", "\\\\server\\specs\\x/.state/state.json"},
      {"C:\\app\\specs\\x", "C:\\app\\specs\\x/.state/state.json"},
      {"\u00e9:x", "\u00e9:x/.state/state.json"},  // the colon is the second character
      {"x", "specs/x/.state/state.json"},
      {"Specs/x", "specs/Specs/x/.state/state.json"},
      {"\\x", "specs/\\x/.state/state.json"},
  };
  for (const auto& [feature_dir, expected] : cases)
    EXPECT_EQ(_build_state_path(feature_dir), expected) << feature_dir.value_or("<none>");
}

// review, specify and tests belong to both the per-feature set and the branch-agnostic set; the
// standalone set shares no member with either.
TEST(CommandSets, MembersOfEachClass) {
  EXPECT_EQ(PERFEATURE_COMMANDS, (CommandSet{"specify", "clarify", "plan", "tasks", "implement",
                                             "checklist", "analyze", "review", "tests"}));
  EXPECT_EQ(STANDALONE_COMMANDS,
            (CommandSet{"generate-guidelines", "analyze-project", "deepwiki"}));
  EXPECT_EQ(BRANCH_AGNOSTIC_COMMANDS, (CommandSet{"review", "specify", "tests"}));
}

// The context of one run is built from plain values: no repository, no working directory.
TEST(BuildExecutionContext, FixedFieldsThenStoredValuesThenCallerOptions) {
  // feature_dir takes the text of the found feature_path instead of the given name. The stored
  // feature, scope and feature_dir never reach the context, so scope falls back to "A" and feature
  // to "". jira and analysis_dir come from options into fields of their own and so stay out of
  // extra. Of the stored keys, only custom and shared, which have no field, reach extra.
  const workflow::executor::ExecutionContext context = _build_execution_context({
      .command = "plan",
      .stage_num = 2,
      .total_stages = 4,
      .feature_path = fs::path("/repo/specs/001-login"),
      .feature_dir = "001-login",
      .folder_exists = true,
      .state_exists = false,
      .options = {{"shared", "caller"},
                  {"jira", "ABC-7"},
                  {"analysis_dir", ".analysis/x"},
                  {"iterations", 4}},
      .state_context = {{"feature", "stored"},
                        {"scope", "B"},
                        {"feature_dir", "elsewhere"},
                        {"shared", "stored"},
                        {"custom", "kept"}},
  });
  EXPECT_EQ(context.command, "plan");
  EXPECT_EQ(context.stage_num, 2);
  EXPECT_EQ(context.total_stages, 4);
  EXPECT_EQ(context.feature_dir, "/repo/specs/001-login");  // the folder found wins over the name
  EXPECT_EQ(context.feature, "");                           // a stored feature never comes in
  EXPECT_EQ(context.jira, "ABC-7");
  EXPECT_EQ(context.scope, "A");
  EXPECT_TRUE(context.folder_exists);
  EXPECT_FALSE(context.state_exists);
  EXPECT_EQ(context.analysis_dir, ".analysis/x");  // an option with a field of its own fills it
  // Stored values first, then the caller's; a key both hold takes the caller's value.
  EXPECT_EQ(context.extra, (Value{{"custom", "kept"}, {"shared", "caller"}, {"iterations", 4}}));
}

// With no feature_path the folder text is the name as given, or "" when there is neither.
// feature_dir_option carries the name in every case. Both options have fields of their own, so
// extra stays empty, and the empty scope shows that the "A" default applies only when scope is
// missing.
TEST(BuildExecutionContext, FolderTextAndDefaults) {
  struct Case {
    std::optional<fs::path> feature_path;
    std::optional<std::string> feature_dir;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "named/as/given", "named/as/given"},  // a standalone command keeps the name
      {fs::path("specs/001-x"), std::nullopt, "specs/001-x"},
  };
  for (const auto& c : cases) {
    const auto context =
        _build_execution_context({.command = "analyze-project",
                                  .feature_path = c.feature_path,
                                  .feature_dir = c.feature_dir,
                                  .options = {{"feature", nullptr}, {"scope", ""}}});
    EXPECT_EQ(context.feature_dir, c.expected);
    EXPECT_EQ(context.feature_dir_option, c.feature_dir.value_or(""));  // carried as named
    EXPECT_EQ(context.feature, nullptr);  // a present option is taken whatever its value
    EXPECT_EQ(context.jira, "");
    EXPECT_EQ(context.scope, "");  // an empty scope stays empty
    EXPECT_EQ(context.extra, Value::object());
  }
}

// The six names the runner fills in itself raise TypeError when they come in the caller's options.
// Among stored values all of them do except feature_dir, which is dropped silently, as the
// previous test also shows.
TEST(BuildExecutionContext, NamesTheRunnerSetsCannotComeTwice) {
  for (const char* key :
       {"command", "stage_num", "total_stages", "feature_dir", "folder_exists", "state_exists"}) {
    EXPECT_THROW(_build_execution_context({.command = "plan", .options = {{key, "x"}}}),
                 base::TypeError)
        << key;
  }
  for (const char* key :
       {"command", "stage_num", "total_stages", "folder_exists", "state_exists"}) {
    EXPECT_THROW(_build_execution_context({.command = "plan", .state_context = {{key, "x"}}}),
                 base::TypeError)
        << key;
  }
  EXPECT_NO_THROW(
      _build_execution_context({.command = "plan", .state_context = {{"feature_dir", "x"}}}));
}

// Each case prints exactly one error block, and the state file's bytes stay the same.
// generate-guidelines is in the standalone set yet is reported as an unknown workflow. A
// per-feature command on main gets the branch error even with a stage given, while review on main,
// with no folder needed, gets the stage error instead. Out-of-range stages are refused on both
// sides: 0 and 5 against plan's 4 stages, -3 against review's 2, and 8 against deepwiki's 7.
TEST_F(StagedCommand, RunnerErrorsPrintTheirBlockAndRecordNothing) {
  // 001-login is listed because it is the only branch whose folder exists in specs/.
  const std::string kOtherFeatures =
      " Feature branches with a folder, most recent first: 001-login. To start a new feature "
      "instead: `diduvoder create-feature 'your feature'`";
  // Appended to every invalid-stage message; the recovery command itself is the plain command
  // without --stage, which lets detection pick the stage.
  const auto restart = [](const std::string& command) {
    return " Without --stage the workflow goes on after the stage recorded last; to start it "
           "over: `diduvoder " +
           command + " --stage=1`";
  };
  struct Case {
    const char* branch;
    const char* command;
    std::optional<std::int64_t> stage;
    std::string expected;
  };
  const Case cases[] = {
      {"001-login", "nosuch", std::nullopt,
       error_block("Unknown workflow", "No workflow configuration found for command: nosuch",
                   "diduvoder --help")},
      {"main", "generate-guidelines", std::nullopt,
       error_block("Unknown workflow",
                   "No workflow configuration found for command: generate-guidelines",
                   "diduvoder --help")},
      // The feature branch 001-login exists and has its folder: the way back is its checkout.
      {"main", "plan", std::nullopt,
       error_block(
           "No feature branch detected",
           "You must be on a feature branch to run this command. The current branch does not match "
           "any feature directory in specs/." +
               kOtherFeatures,
           "git checkout 001-login")},
      {"main", "implement", 2,
       error_block(
           "No feature branch detected",
           "You must be on a feature branch to run this command. The current branch does not match "
           "any feature directory in specs/." +
               kOtherFeatures,
           "git checkout 001-login")},
      // A stage out of range goes on where the progress stands.
      {"001-login", "plan", 0,
       error_block("Invalid stage",
                   "Stage 0 is not valid. Command 'plan' has 4 stages." + restart("plan"),
                   "diduvoder plan")},
      {"001-login", "plan", 5,
       error_block("Invalid stage",
                   "Stage 5 is not valid. Command 'plan' has 4 stages." + restart("plan"),
                   "diduvoder plan")},
      {"main", "review", -3,
       error_block("Invalid stage",
                   "Stage -3 is not valid. Command 'review' has 2 stages." + restart("review"),
                   "diduvoder review")},
      {"main", "deepwiki", 8,
       error_block("Invalid stage",
                   "Stage 8 is not valid. Command 'deepwiki' has 7 stages." + restart("deepwiki"),
                   "diduvoder deepwiki")},
  };
  // Written once; every case is checked against these saved bytes, so any case that writes shows
  // up at that case.
  write_state(kSpecifyOnly);
  const std::string before = read_file(state_file());
  for (const Case& c : cases) {
    // Cases alternate between main and 001-login, so each case checks out its own branch before
    // running.
    checkout(c.branch);
    EXPECT_EQ(run(c.command, c.stage), c.expected) << c.command << " on " << c.branch;
    EXPECT_EQ(read_file(state_file()), before) << c.command;
  }
  // The refused deepwiki run did not create the default wiki directory.
  EXPECT_FALSE(fs::exists(root / "wiki"));
}

// A state that is not JSON and one of the wrong shape are the same fault for the user: both get
// the block and recovery line of a corrupted state, and neither file is touched.
const char* const kCorruptedFeatureStates[] = {"{\"plan\": {\"status\": \"in_progress\",", "[]",
                                               "null", "{\"plan\": []}"};
// Truncated JSON, a top-level array, and a stages_complete given as a string instead of a list.
const char* const kCorruptedWikiStates[] = {"{\"workflow_complete\": tru", "[]",
                                            "{\"stages_complete\": \"x\"}"};

// The expected message wraps the JsonDecodeError that FeatureStateManager::load throws for the
// same file. The test therefore pins only the runner's wording and recovery line, not the parser's
// message. With no folder named, the rm path is the absolute, shell-quoted state path. With a
// folder named, the path is relative and --feature-dir is added, quoted with single quotes when
// the name has blanks.
TEST_F(StagedCommand, CorruptedFeatureStateIsReportedAndLeftAsItIs) {
  // A folder name with blanks checks that the quoting appears in both the rm path and
  // --feature-dir.
  fs::create_directories(root / "specs/002 two words");
  struct Case {
    std::optional<std::string> feature_dir;
    fs::path folder;
    std::string recovery;
  };
  const Case cases[] = {
      // The folder of the branch is named, so the line runs as printed.
      {std::nullopt, "specs/001-login",
       "rm " + plovet::base::shell_quote((root / "specs/001-login/.state/state.json").string()) +
           " && diduvoder plan --stage=1"},
      // A named folder stays named, so the line also runs off the feature's branch.
      {"001-login", "specs/001-login",
       "rm specs/001-login/.state/state.json && diduvoder plan --stage=1 --feature-dir=001-login"},
      {"specs/001-login", "specs/001-login",
       "rm specs/001-login/.state/state.json && diduvoder plan --stage=1 "
       "--feature-dir=specs/001-login"},
      {"002 two words", "specs/002 two words",
       "rm 'specs/002 two words/.state/state.json' && diduvoder plan --stage=1 "
       "--feature-dir='002 two words'"},
  };
  for (const std::string corrupted : kCorruptedFeatureStates) {
    for (const Case& c : cases) {
      const fs::path file = root / c.folder / ".state/state.json";
      // Each case rewrites its own file, so earlier cases cannot affect what this case's run
      // reads.
      write_file(file, corrupted);
      std::string decode_error;
      try {
        // The message names the folder as the run finds it: relative when named, else absolute.
        state::FeatureStateManager(c.feature_dir ? c.folder : root / c.folder).load();
      } catch (const base::JsonDecodeError& error) {
        decode_error = error.what();
      }
      // If load accepted the text, the comparison below would test nothing, so the test stops
      // here.
      ASSERT_FALSE(decode_error.empty()) << corrupted;
      EXPECT_EQ(run("plan", std::nullopt, c.feature_dir),
                error_block("Corrupted state file",
                            "Feature state file is corrupted: " + decode_error, c.recovery))
          << corrupted << " / " << c.feature_dir.value_or("<none>");
      EXPECT_EQ(read_file(file), corrupted);
    }
  }
}

// A wiki_dir that is absent, "wiki" or empty gives the plain recovery line with no --wiki-dir. Any
// other directory is added as --wiki-dir, quoted when it has blanks. A priority in the context
// never appears in the recovery line.
TEST_F(StagedCommand, CorruptedWikiStateNamesTheWikiInUse) {
  struct Case {
    Value context;
    fs::path dir;
    std::string recovery;
  };
  const Case cases[] = {
      {Value::object(), "wiki", "rm wiki/state.json && diduvoder deepwiki --stage=1"},
      {{{"wiki_dir", "wiki"}}, "wiki", "rm wiki/state.json && diduvoder deepwiki --stage=1"},
      {{{"wiki_dir", ""}}, "wiki", "rm wiki/state.json && diduvoder deepwiki --stage=1"},
      {{{"wiki_dir", "docs/wiki"}, {"priority", "P2"}},
       "docs/wiki",
       "rm docs/wiki/state.json && diduvoder deepwiki --stage=1 --wiki-dir=docs/wiki"},
      {{{"wiki_dir", "my wiki"}},
       "my wiki",
       "rm 'my wiki/state.json' && diduvoder deepwiki --stage=1 --wiki-dir='my wiki'"},
  };
  for (const std::string corrupted : kCorruptedWikiStates) {
    for (const Case& c : cases) {
      write_wiki_state(corrupted, c.dir);
      std::string decode_error;
      try {
        // The manager is built from the relative directory, matching how the runner names the wiki
        // in its message.
        state::WikiStateManager(c.dir).load();
      } catch (const base::JsonDecodeError& error) {
        decode_error = error.what();
      }
      ASSERT_FALSE(decode_error.empty()) << corrupted;
      EXPECT_EQ(run("deepwiki", std::nullopt, std::nullopt, c.context),
                error_block("Corrupted state file", "Wiki state file is corrupted: " + decode_error,
                            c.recovery))
          << corrupted << " / " << c.context.dump();
      EXPECT_EQ(read_file(root / c.dir / "state.json"), corrupted);
    }
  }
}

// Here the decode error comes from get_prompt_context, and with stage 2 given the block is "State
// file error" rather than the corrupted-state block. The new-feature hint is appended to the
// parser's message, and the recovery removes the absolute, quoted state path before starting plan
// over.
TEST_F(StagedCommand, UnreadableStoredPromptValuesGiveStateFileError) {
  for (const std::string corrupted : {"[1, 2", "[]", "null", "{\"plan\": []}"}) {
    write_state(corrupted);
    std::string decode_error;
    try {
      state::FeatureStateManager(root / "specs/001-login").get_prompt_context("plan", "02-setup");
    } catch (const base::JsonDecodeError& error) {
      decode_error = error.what();
    }
    ASSERT_FALSE(decode_error.empty()) << corrupted;
    // The recovery line starts this feature's workflow over; the message names a new feature.
    EXPECT_EQ(
        run("plan", 2),
        error_block(
            "State file error",
            decode_error + ". To start a new feature instead: `diduvoder create-feature 'your "
                           "feature description'`",
            "rm " +
                plovet::base::shell_quote((root / "specs/001-login/.state/state.json").string()) +
                " && diduvoder plan --stage=1"))
        << corrupted;
    // The unreadable file is left as it was even though the run asked for a specific stage.
    EXPECT_EQ(read_file(state_file()), corrupted);
  }
}

// The first run of plan has no record, so detection gives stage 1 and records it as in progress.
// The second run detects stage 2 from that record. Each NEXT line omits --stage because the
// following run detects its stage.
TEST_F(StagedCommand, StageRunsAndRecordsItsProgress) {
  write_state(kSpecifyOnly);

  const std::string first = run("plan");
  // The output starts with the box's top border line, so no notice is printed before the block.
  EXPECT_EQ(first.rfind(std::string(emit::BOX_TOP) + "\n", 0), 0u);
  EXPECT_EQ(boxed_line(first, "STAGE: "), "STAGE: 1/4 - Initialization");
  EXPECT_EQ(boxed_line(first, "NEXT: "), "NEXT: diduvoder plan");  // the next run detects its stage
  EXPECT_EQ(boxed_line(first, "  feature_dir: "),
            "  feature_dir: " + (root / "specs/001-login").string());
  EXPECT_EQ(read_state()["plan"],
            Value::parse(R"({"status": "in_progress", "current_stage": "01-initialization"})"));

  EXPECT_EQ(boxed_line(run("plan"), "STAGE: "), "STAGE: 2/4 - Setup");
  EXPECT_EQ(read_state()["plan"]["current_stage"], "02-setup");

  // Naming the folder carries --feature-dir into the update-stage line printed for the last stage.
  // After this run the record reads completed at the last stage.
  const std::string last = run("plan", 4, "001-login");
  EXPECT_NE(last.find("STAGE: 4/4"), std::string::npos);
  EXPECT_EQ(boxed_line(last, "NEXT: "), "NEXT: [Workflow Complete]");
  EXPECT_NE(last.find("COMPLETE: Plan Complete"), std::string::npos);
  EXPECT_NE(last.find("diduvoder update-stage 04-design --status=completed --prompt=plan "
                      "--feature-dir=001-login"),
            std::string::npos);
  EXPECT_EQ(read_state()["plan"],
            Value::parse(R"({"status": "completed", "current_stage": "04-design"})"));

  // A completed workflow runs its last stage again; the other records are never touched.
  EXPECT_NE(run("plan").find("STAGE: 4/4"), std::string::npos);
  EXPECT_EQ(read_state()["specify"], Value::parse(kSpecifyOnly)["specify"]);
}

// On the branch of one feature, a run for another named feature keeps naming it on its NEXT
// line, so following the line records progress for that feature and not the branch's.
TEST_F(StagedCommand, ANamedFolderTravelsOnTheNextLine) {
  write_state(kSpecifyOnly);
  // The other feature's folder gets its own specify-only state, so its plan record starts empty
  // just like the branch's.
  write_file(root / "specs/002-beta/.state/state.json", kSpecifyOnly);
  // Two runs in a row show detection following 002-beta's own record: the first records stage 1,
  // the second finds it and runs stage 2.
  for (const char* expected : {"STAGE: 1/4 - Initialization", "STAGE: 2/4 - Setup"}) {
    const std::string output = run("plan", std::nullopt, "002-beta");
    EXPECT_EQ(boxed_line(output, "STAGE: "), expected);
    EXPECT_EQ(boxed_line(output, "NEXT: "), "NEXT: diduvoder plan --feature-dir=002-beta");
  }
  EXPECT_EQ(
      Value::parse(read_file(root / "specs/002-beta/.state/state.json"))["plan"]["current_stage"],
      "02-setup");
  // The branch's own state never gained a plan record from the runs for 002-beta.
  EXPECT_FALSE(read_state().contains("plan"));
  // Without a named folder the line stays as it was.
  EXPECT_EQ(boxed_line(run("plan"), "NEXT: "), "NEXT: diduvoder plan");
}

TEST_F(StagedCommand, AFeatureFolderWithoutStateFileStartsItsRecord) {
  // The feature folder exists but has no state (a fresh worktree or clone of its branch): its
  // record starts as creating the feature starts it, and the stage runs and is recorded.
  const std::string output = run("plan", std::nullopt, "001-login");
  // The notice is printed before the box, as its first line. The record it reports is specify at
  // 03-branch-setup, in progress, which is the record kSpecifyOnly writes.
  EXPECT_EQ(output.substr(0, output.find('\n')),
            "No progress of specs/001-login was recorded in this checkout: recorded specify at "
            "stage 03-branch-setup (in progress) in specs/001-login/.state/state.json");
  EXPECT_EQ(boxed_line(output, "STAGE: "), "STAGE: 1/4 - Initialization");
  EXPECT_EQ(read_state()["specify"]["current_stage"], "03-branch-setup");
  EXPECT_EQ(read_state()["plan"]["current_stage"], "01-initialization");
}

TEST_F(StagedCommand, AFolderWithoutAFeatureNameGetsNoRecords) {
  // A folder whose name is no feature's is not taken for one: the stage's own guard reports the
  // missing state, nothing is written.
  fs::create_directories(root / "specs/notes");
  const std::string output = run("plan", std::nullopt, "notes");
  EXPECT_EQ(output,
            error_block("State not initialized",
                        "State file not found. The feature workflow has not been initialized.",
                        "diduvoder create-feature 'feature description'"));
  // Not even the .state directory was created for the folder.
  EXPECT_FALSE(fs::exists(root / "specs/notes/.state"));
}

// Unlike the runner errors above, a named folder that does not exist is not printed as a block:
// FileNotFoundError reaches the caller and nothing is printed.
TEST_F(StagedCommand, ANamedFolderThatCannotBeFoundPassesToTheCaller) {
  std::ostringstream out;
  EXPECT_THROW(run_staged_command("plan", 1, std::nullopt, "999-missing", Value::object(), out),
               base::FileNotFoundError);
  EXPECT_EQ(out.str(), "");
}

// The stored record holds feature, jira, scope, feature_dir and shared, and none of these stored
// values shows up. jira and shared are overridden by the caller, and the others are dropped.
// next_iteration is the caller's iterations plus one, so 4 gives 5. Booleans are printed as "True"
// and "False".
TEST_F(StagedCommand, ContextTakesCallerOptionsOverStoredValues) {
  write_state(R"({"plan": {"status": "in_progress", "current_stage": "",
      "context": {"feature": "stored", "jira": "STORED-1", "scope": "B", "feature_dir": "elsewhere",
                  "shared": "stored", "custom": "kept"}}})");
  const Value options = {{"shared", "caller"}, {"iterations", 4}, {"jira", "ABC-7"}, {"scope", ""}};
  const std::string output = run("plan", 1, std::nullopt, options);
  const std::pair<std::string, std::string> expected[] = {
      {"  feature_dir: ", (root / "specs/001-login").string()},
      {"  feature: ", ""},  // the stored feature never reaches the context
      {"  jira: ", "ABC-7"},
      {"  scope: ", ""},  // an empty scope stays empty
      {"  folder_exists: ", "True"},
      {"  state_exists: ", "True"},
      {"  next_iteration: ", "5"},
      {"  custom: ", "kept"},
      {"  shared: ", "caller"},
      {"  iterations: ", "4"},
  };
  for (const auto& [label, value] : expected)
    EXPECT_EQ(boxed_line(output, label), shown(label, value));
  // Searching the whole output, not only the listed lines, shows that no stored value leaks into
  // any other part of the block.
  EXPECT_EQ(output.find("stored"), std::string::npos);
  EXPECT_EQ(output.find("elsewhere"), std::string::npos);
  // Stored values come before the caller's in the context listing.
  EXPECT_LT(output.find("  custom: "), output.find("  shared: "));
}

// Each runner-set name in the caller's options raises TypeError with the quoted message before
// anything is printed or written.
TEST_F(StagedCommand, DuplicateNamesPassToTheCallerBeforeAnythingHappens) {
  write_state(kSpecifyOnly);
  const std::string before = read_file(state_file());
  for (const char* key :
       {"command", "stage_num", "total_stages", "feature_dir", "folder_exists", "state_exists"}) {
    std::ostringstream out;
    try {
      run_staged_command("plan", std::nullopt, std::nullopt, std::nullopt, Value{{key, "x"}}, out);
      ADD_FAILURE() << key << ": no error";
    } catch (const base::TypeError& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("got multiple values for argument '") + key + "'");
    }
    EXPECT_EQ(out.str(), "") << key;
    EXPECT_EQ(read_file(state_file()), before) << key;
  }

  // Stored prompt values: only a stored "feature_dir" is dropped silently.
  write_state(R"({"plan": {"status": "", "current_stage": "", "context": {"feature_dir": "x"}}})");
  EXPECT_NE(run("plan", 1).find("STAGE: 1/4"), std::string::npos);
  // A stored state_exists, by contrast, raises before the run records anything, so the bytes
  // written here stay as they are.
  write_state(
      R"({"plan": {"status": "", "current_stage": "", "context": {"state_exists": false}}})");
  const std::string stored = read_file(state_file());
  std::ostringstream out;
  EXPECT_THROW(run_staged_command("plan", 1, std::nullopt, std::nullopt, Value::object(), out),
               base::TypeError);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(read_file(state_file()), stored);
}

// On main, analyze-project starts at stage 1 of 16 every time, even though the feature state holds
// an analyze-project record at a later stage. The named folder is printed as given, without being
// resolved against specs/, state_exists is False, and the feature state is never written.
TEST_F(StagedCommand, StandaloneCommandsIgnoreFeatureFoldersAndState) {
  checkout("main");
  write_state(
      R"({"analyze-project": {"status": "in_progress", "current_stage": "01b-input-collection"}})");
  const std::string before = read_file(state_file());
  const Value options = {{"project_path", root.string()}};
  const std::optional<std::string> named_folders[] = {std::nullopt, "not/resolved"};
  for (const std::optional<std::string>& feature_dir : named_folders) {
    const std::string output = run("analyze-project", std::nullopt, feature_dir, options);
    EXPECT_EQ(boxed_line(output, "STAGE: "), "STAGE: 1/16 - Setup & Scope");
    EXPECT_EQ(boxed_line(output, "  feature_dir: "),
              shown("  feature_dir: ", feature_dir.value_or("")));
    EXPECT_EQ(boxed_line(output, "  state_exists: "), "  state_exists: False");
  }
  EXPECT_EQ(read_file(state_file()), before);
}

// The string passed as the third runner argument appears in none of the lines checked here. Off a
// feature branch, review lists an empty feature_dir and folder_exists False, and its NEXT line
// names --stage=2 explicitly. The feature state stays as it was.
TEST_F(StagedCommand, BranchAgnosticCommandRunsWithoutAFolder) {
  checkout("main");
  write_state(kSpecifyOnly);
  const std::string before = read_file(state_file());
  std::ostringstream out;
  run_staged_command("review", std::nullopt, "ignored/path", std::nullopt, Value::object(), out);
  EXPECT_EQ(boxed_line(out.str(), "STAGE: "), "STAGE: 1/2 - Deep Review");
  EXPECT_EQ(boxed_line(out.str(), "  feature_dir: "), "  feature_dir:");
  EXPECT_EQ(boxed_line(out.str(), "  folder_exists: "), "  folder_exists: False");
  EXPECT_EQ(boxed_line(out.str(), "NEXT: "), "NEXT: diduvoder review --stage=2");
  EXPECT_EQ(read_file(state_file()), before);
}

// A given deepwiki stage runs even when the wiki is marked complete, and the run leaves the wiki
// state byte for byte unchanged.
TEST_F(StagedCommand, GivenDeepwikiStageRunsWithoutDetectionAndIsNotRecorded) {
  const std::string complete =
      R"({"workflow_complete": true, "stages_complete": [], "current_stage": ""})";
  write_wiki_state(complete);
  const std::string output = run("deepwiki", 2);
  EXPECT_NE(output.find("STAGE: 2/7"), std::string::npos);
  EXPECT_EQ(boxed_line(output, "  state_exists: "), "");  // the context is listed with stage 1 only
  EXPECT_EQ(read_file(root / "wiki/state.json"), complete);
  // Stage 1 lists the context, and state_exists is True here because the wiki state file exists.
  EXPECT_EQ(boxed_line(run("deepwiki", 1), "  state_exists: "), "  state_exists: True");
}

// All seven ids are complete while workflow_complete is still false. The summary names the
// priority when it is non-empty. A missing priority or "p3" gets the start-new step and marks the
// workflow complete. P1, P2 or an empty priority get the higher-priority hint and leave the mark
// unset. A wiki_dir other than "wiki" adds --wiki-dir to the rm line, and a trailing slash in
// "docs/wiki/" still reads the state in docs/wiki.
TEST_F(StagedCommand, DeepwikiCompletionWhenNoStageIsLeft) {
  struct Case {
    Value context;
    fs::path dir;
    std::string summary;
    std::vector<std::string> next_steps;
    bool marked;
  };
  const std::string review = "Review generated documentation in wiki/";
  const std::string start_new = "Start new wiki: rm wiki/state.json && diduvoder deepwiki";
  const std::string higher = "Run with higher priority to generate more docs (e.g., --priority=P3)";
  const Case cases[] = {
      {Value::object(), "wiki", "All stages have been completed.", {review, start_new}, true},
      {{{"priority", "p3"}},
       "wiki",
       "All (priority p3) stages have been completed.",
       {review, start_new},
       true},
      {{{"priority", "P1"}},
       "wiki",
       "All (priority P1) stages have been completed.",
       {review, higher},
       false},
      {{{"priority", ""}}, "wiki", "All stages have been completed.", {review, higher}, false},
      {{{"wiki_dir", "wiki"}},
       "wiki",
       "All stages have been completed.",
       {review, start_new},
       true},
      {{{"wiki_dir", "docs/wiki"}},
       "docs/wiki",
       "All stages have been completed.",
       {"Review generated documentation in docs/wiki/",
        "Start new wiki: rm docs/wiki/state.json && diduvoder deepwiki --wiki-dir=docs/wiki"},
       true},
      {{{"wiki_dir", "docs/wiki/"}, {"priority", "P2"}},
       "docs/wiki",
       "All (priority P2) stages have been completed.",
       {"Review generated documentation in docs/wiki/", higher},
       false},
  };
  // The same unmarked state is written before every case, so a case that sets the mark does not
  // carry it into the next one.
  Value all_done = {
      {"workflow_complete", false}, {"stages_complete", kWikiIds}, {"current_stage", ""}};
  for (const Case& c : cases) {
    write_wiki_state(all_done.dump(), c.dir);
    EXPECT_EQ(run("deepwiki", std::nullopt, std::nullopt, c.context),
              complete_block(c.summary, c.next_steps))
        << c.context.dump();
    EXPECT_EQ(read_wiki_state(c.dir)["workflow_complete"], c.marked) << c.context.dump();
  }
}

// A current stage with status "pending" is the stage to run, which gives 2. With wiki_dir set to
// "elsewhere", no state exists there, so detection starts at 1.
TEST_F(StagedCommand, DetectedDeepwikiStageRuns) {
  write_wiki_state(
      R"({"stages_complete": ["01-discover-structure"], "current_stage": "02-architecture-overview",
                      "current_status": "pending"})");
  EXPECT_NE(run("deepwiki").find("STAGE: 2/7"), std::string::npos);
  EXPECT_NE(
      run("deepwiki", std::nullopt, std::nullopt, {{"wiki_dir", "elsewhere"}}).find("STAGE: 1/7"),
      std::string::npos);
}

// A missing record detects stage 1. In progress at the third stage gives the next stage, 4.
// Completed gives the last stage, 6, whatever stage is recorded. In progress at the last stage
// stays at 6. An empty current stage gives 1. "Completed" with a capital letter is not taken as
// completed, so it gives the next stage, 2.
TEST_F(StagedCommand, FeatureDetectionFollowsTheRecordedProgress) {
  struct Case {
    const char* state;
    const char* command;
    std::int64_t expected;
  };
  const Case cases[] = {
      {kSpecifyOnly, "plan", 1},  // no record for the command
      {kSpecifyOnly, "specify", 4},
      {R"({"specify": {"status": "completed", "current_stage": "01-initialization"}})", "specify",
       6},
      {R"({"specify": {"status": "in_progress", "current_stage": "06-complete"}})", "specify", 6},
      {R"({"specify": {"status": "in_progress", "current_stage": ""}})", "specify", 1},
      {R"({"specify": {"status": "Completed", "current_stage": "01-initialization"}})", "specify",
       2},
  };
  for (const Case& c : cases) {
    write_state(c.state);
    std::ostringstream out;
    // The result is the same with no folder and with 001-login named, and a valid record produces
    // no output.
    EXPECT_EQ(_auto_detect_stage(c.command, std::nullopt, kSpecifyStages, out), c.expected)
        << c.state;
    EXPECT_EQ(_auto_detect_stage(c.command, "001-login", kSpecifyStages, out), c.expected)
        << c.state;
    EXPECT_EQ(out.str(), "");
  }

  // Each of these finds no state to read and starts at 1: a named folder that does not exist, main
  // with no folder, an empty name, and the branch's folder after its state file is removed.
  write_state(kSpecifyOnly);
  EXPECT_EQ(_auto_detect_stage("specify", "999-missing", kSpecifyStages), 1);
  checkout("main");
  EXPECT_EQ(_auto_detect_stage("specify", std::nullopt, kSpecifyStages), 1);
  EXPECT_EQ(_auto_detect_stage("specify", "", kSpecifyStages), 1);
  fs::remove(state_file());
  EXPECT_EQ(_auto_detect_stage("specify", "001-login", kSpecifyStages), 1);
}

// An unknown recorded stage restarts at 1 with a warning that repeats the stored text as it is. At
// most the first five stage ids are listed, and "..." is added only when there are more than five.
TEST_F(StagedCommand, FeatureDetectionWarnsAboutAnUnknownRecordedStage) {
  const std::vector<std::string> seven{"a1", "b2", "c3", "d4", "e5", "f6", "g7"};
  const std::vector<std::string> five{"a1", "b2", "c3", "d4", "e5"};
  const std::vector<std::string> two{"a1", "b2"};
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {seven, "a1, b2, c3, d4, e5..."}, {five, "a1, b2, c3, d4, e5"}, {two, "a1, b2"}};
  write_state(R"({"plan": {"status": "in_progress", "current_stage": "[red]99-gone"}})");
  for (const auto& [stages, listed] : cases) {
    std::ostringstream out;
    EXPECT_EQ(_auto_detect_stage("plan", std::nullopt, stages, out), 1);
    EXPECT_EQ(out.str(),
              "Warning: Stage '[red]99-gone' not found in available stages\n"
              "  Available stages: " +
                  listed +
                  "\n"
                  "  Restarting workflow from stage 1\n");
  }
}

// Detection does not swallow decode errors, whether the folder comes from the branch or is named.
TEST_F(StagedCommand, FeatureDetectionPassesOnInvalidJsonAndTheWrongShape) {
  for (const char* corrupted : {"{", "[]", "null", R"({"specify": "03-branch-setup"})"}) {
    write_state(corrupted);
    EXPECT_THROW(_auto_detect_stage("plan", std::nullopt, kSpecifyStages), base::JsonDecodeError)
        << corrupted;
    EXPECT_THROW(_auto_detect_stage("plan", "001-login", kSpecifyStages), base::JsonDecodeError)
        << corrupted;
  }
}

// From the cases: no state gives 1, and a completed mark gives no stage. P1 keeps a subset of the
// ids, and a completed id outside it counts for nothing. A P2 run with the first five complete
// leaves nothing, whether written "P2" or "p2". "X" and "" filter nothing. A pending current stage
// runs again unless it is already complete; other statuses, or none, move on to the next
// incomplete stage, except "done", which ignores the current stage.
TEST_F(StagedCommand, DeepwikiDetectionHonoursThePriorityFilter) {
  using Ids = std::vector<std::string>;
  struct Case {
    std::optional<std::string> state;  // nullopt: no state file
    std::optional<std::string> priority;
    std::optional<std::int64_t> expected;
  };
  // current_status is set only when a status is passed, so the nullptr default covers a state with
  // no status field.
  auto wiki = [](const Ids& complete, const std::string& current = "",
                 const char* status = nullptr) {
    Value state = {
        {"workflow_complete", false}, {"stages_complete", complete}, {"current_stage", current}};
    if (status != nullptr) state["current_status"] = status;
    return state.dump();
  };
  const Ids first_three{kWikiIds[0], kWikiIds[1], kWikiIds[2]};
  const Ids first_five{kWikiIds[0], kWikiIds[1], kWikiIds[2], kWikiIds[3], kWikiIds[4]};
  const std::string complete = R"({"workflow_complete": true})";
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1},
      {std::nullopt, "P2", 1},
      {complete, std::nullopt, std::nullopt},
      {complete, "P1", std::nullopt},
      {wiki(first_three), std::nullopt, 4},
      {wiki(first_three), "P1", std::nullopt},
      {wiki(first_three), "P2", 4},
      {wiki({kWikiIds[0], kWikiIds[3]}), "P1", 2},  // a filtered-out id counts for nothing
      {wiki({kWikiIds[0], "zz-unknown"}), std::nullopt, 2},
      {wiki({kWikiIds[0], kWikiIds[4]}, kWikiIds[2], "pending"), std::nullopt, 3},
      {wiki({kWikiIds[0]}, kWikiIds[2], "in_progress"), std::nullopt, 4},
      {wiki({kWikiIds[0]}, kWikiIds[2], ""), std::nullopt, 4},
      {wiki({kWikiIds[0]}, kWikiIds[2]), std::nullopt, 4},  // no status field
      {wiki({kWikiIds[0]}, kWikiIds[2], "done"), std::nullopt, 2},
      {wiki({kWikiIds[0], kWikiIds[1]}, kWikiIds[1], "pending"), std::nullopt, 3},
      {wiki({kWikiIds[0]}, kWikiIds[4], "in_progress"), "P1", 2},  // current stage filtered out
      {wiki(kWikiIds), std::nullopt, std::nullopt},
      {wiki(first_five), std::nullopt, 6},
      {wiki(first_five), "P2", std::nullopt},
      {wiki(first_five), "p2", std::nullopt},
      {wiki(first_five), "X", 6},
      {wiki(first_five), "", 6},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "wiki");
    if (c.state) write_wiki_state(*c.state);
    const std::string label =
        c.state.value_or("<no state>") + " / " + c.priority.value_or("<none>");
    // The result does not change between an empty first argument and one holding other strings,
    // and an empty directory is read as the default wiki.
    EXPECT_EQ(_auto_detect_deepwiki_stage({}, c.priority), c.expected) << label;
    EXPECT_EQ(_auto_detect_deepwiki_stage({"x", "y"}, c.priority, ""), c.expected) << label;
    // Another wiki directory has a state of its own.
    EXPECT_EQ(_auto_detect_deepwiki_stage({}, c.priority, "docs/wiki"), 1) << label;
  }

  // Once docs/wiki has a state, detection reads it there: with three stages complete it gives 4.
  write_wiki_state(wiki(first_three), "docs/wiki");
  EXPECT_EQ(_auto_detect_deepwiki_stage({}, std::nullopt, "docs/wiki"), 4);
  // A corrupted state throws with or without a priority, so the filter never hides a decode error.
  for (const char* corrupted : {"nope", "[]", R"({"stages_complete": "01-discover-structure"})"}) {
    write_wiki_state(corrupted, "docs/wiki");
    EXPECT_THROW(_auto_detect_deepwiki_stage({}, std::nullopt, "docs/wiki"), base::JsonDecodeError)
        << corrupted;
    EXPECT_THROW(_auto_detect_deepwiki_stage({}, "P3", "docs/wiki"), base::JsonDecodeError)
        << corrupted;
  }
}

// Runs `review` as the agent does, following the NEXT line of each block, until a block has no
// NEXT command to follow. Returns the stage numbers that ran and the last output.
struct ReviewLoop {
  // The stage number of each run in order, taken from its STAGE line.
  std::vector<std::int64_t> stages;
  // The NEXT line of each run that printed a stage, kept whole so the test can check the exact
  // options.
  std::vector<std::string> next_lines;
  std::string last_output;
  // The iterations option passed to the last run, or nullopt when none was given; it is recorded
  // before the loop stops, so it belongs to the run that was refused.
  std::optional<std::int64_t> last_iterations;
};

// Each step runs with the stage and options taken from the previous NEXT line, and stops at the
// first output without a STAGE line, such as an error or completion block. Options are reset every
// step, so only what NEXT names carries over. The 20-step cap ends a loop that would otherwise
// never stop.
ReviewLoop follow_review_loop(
    const std::function<std::string(std::optional<std::int64_t>, const Value&)>& run) {
  ReviewLoop loop;
  std::optional<std::int64_t> stage;
  Value options = Value::object();
  for (int step = 0; step < 20; ++step) {
    loop.last_output = run(stage, options);
    loop.last_iterations = options.contains("iterations")
                               ? std::optional(options["iterations"].get<std::int64_t>())
                               : std::nullopt;
    const std::string heading = boxed_line(loop.last_output, "STAGE: ");
    if (heading.empty()) break;
    // The heading "STAGE: 2/2 - ..." gives "2/2 - ..." after the label, and stoll stops at the
    // slash, giving 2.
    loop.stages.push_back(std::stoll(heading.substr(std::string("STAGE: ").size())));
    const std::string next = boxed_line(loop.last_output, "NEXT: ");
    loop.next_lines.push_back(next);
    std::istringstream words(next.substr(std::string("NEXT: ").size()));
    std::string word;
    words >> word;
    // The NEXT line must name the same tool and command; any other word after them fails the test.
    EXPECT_EQ(word, "diduvoder");
    words >> word;
    EXPECT_EQ(word, "review");
    stage.reset();
    options = Value::object();
    while (words >> word) {
      if (word.rfind("--stage=", 0) == 0)
        stage = std::stoll(word.substr(8));
      else if (word.rfind("--iterations=", 0) == 0)
        options["iterations"] = std::stoll(word.substr(13));
      else
        ADD_FAILURE() << "unexpected option in " << next;
    }
  }
  return loop;
}

// With max_iterations set to 3, review alternates between stage 1 and stage 2 six times. Each move
// from stage 2 back to stage 1 raises --iterations by one, and the seventh run, which carries
// --iterations=3, gets the limit block instead of a stage.
TEST_F(StagedCommand, ReviewLoopAlternatesUntilTheIterationLimit) {
  write_file(root / "memory/config.json", R"({"workflows": {"max_iterations": 3}})");
  const std::string limit_block =
      error_block("Maximum iterations exceeded",
                  "The review workflow has reached its maximum iteration limit. This prevents "
                  "infinite loops. Increase "
                  "workflows.max_iterations in config.json if needed, or investigate why the "
                  "workflow is not completing.",
                  "Check memory/config.json for workflows.max_iterations setting");
  const std::vector<std::int64_t> alternating{1, 2, 1, 2, 1, 2};
  // The lambda has no captures, because run is a static member and the fixture's state is reached
  // only through the repository on disk.
  auto run_review = [](std::optional<std::int64_t> stage, const Value& options) {
    return run("review", stage, std::nullopt, options);
  };

  // With a feature state: forward moves leave the stage to detection, backward moves name it.
  write_state(kSpecifyOnly);
  // With a feature state, moves forward to stage 2 leave the stage to detection, while moves back
  // to stage 1 name it.
  ReviewLoop with_state = follow_review_loop(run_review);
  EXPECT_EQ(with_state.stages, alternating);
  EXPECT_EQ(with_state.next_lines,
            (std::vector<std::string>{"NEXT: diduvoder review",
                                      "NEXT: diduvoder review --stage=1 --iterations=1",
                                      "NEXT: diduvoder review --iterations=1",
                                      "NEXT: diduvoder review --stage=1 --iterations=2",
                                      "NEXT: diduvoder review --iterations=2",
                                      "NEXT: diduvoder review --stage=1 --iterations=3"}));
  EXPECT_EQ(with_state.last_output, limit_block);
  EXPECT_EQ(with_state.last_iterations, 3);
  // The refused run is still recorded as started, never as completed.
  EXPECT_EQ(read_state()["review"],
            Value::parse(R"({"status": "in_progress", "current_stage": "01-review"})"));

  // Without a feature state (off any feature branch): every move names its stage.
  checkout("main");
  const std::string before = read_file(state_file());
  ReviewLoop without_state = follow_review_loop(run_review);
  EXPECT_EQ(without_state.stages, alternating);
  EXPECT_EQ(without_state.next_lines.front(), "NEXT: diduvoder review --stage=2");
  EXPECT_EQ(without_state.last_output, limit_block);
  EXPECT_EQ(without_state.last_iterations, 3);
  // The state written on the feature branch is untouched by all the runs on main.
  EXPECT_EQ(read_file(state_file()), before);
}

}  // namespace
}  // namespace plovet::core::stages
