/*
 * Tests for running one workflow stage. The ExecutionContext tests check the dictionary that
 * to_dict builds: its key order, the derived next_command, scope_command and next_iteration
 * values, and how from_named sorts names into fields or `extra`. The NextCommandTest tests trace
 * build_next_command through forward and backward transitions, carried options and quoting. The
 * scope-command tests run the generated shell text in temporary git repositories, with the working
 * folder switched there. The StageExecutorTest tests run stages from registry tables or one-stage
 * tables built here, and compare the written text with blocks assembled from the same emit helpers
 * and rendered fragments.
 */
#include "plovet/core/workflow/executor.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "plovet/base/errors.hpp"
#include "plovet/base/log_capture.hpp"
#include "plovet/base/process.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/workflow/configs/registry.hpp"
#include "plovet/core/workflow/helpers.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::executor {
namespace {

using definitions::StageDefinition;

// The scope command when neither commits nor since is set. It takes the default branch from
// origin's HEAD, or falls back to "main" when there is none, then lists the paths changed since
// the branch point and the paths changed against HEAD. Its two commands are separated by a
// newline.
const std::string kDefaultScopeCommand =
    "MAIN=$(git symbolic-ref refs/remotes/origin/HEAD 2>/dev/null | sed "
    "'s@^refs/remotes/origin/@@')"
    "; [ -n \"$MAIN\" ] || MAIN=main\n"
    "git diff --name-only \"$MAIN\"...HEAD 2>/dev/null; git diff --name-only HEAD 2>/dev/null";
// The same command as the stage-1 context lists it: on one line, its two lines joined by "; ".
const std::string kListedScopeCommand =
    "MAIN=$(git symbolic-ref refs/remotes/origin/HEAD 2>/dev/null | sed "
    "'s@^refs/remotes/origin/@@')"
    "; [ -n \"$MAIN\" ] || MAIN=main; "
    "git diff --name-only \"$MAIN\"...HEAD 2>/dev/null; git diff --name-only HEAD 2>/dev/null";

// Leaves every field at its default except the command and the extra values. It serves the tests
// that only look at texts derived from `extra`.
ExecutionContext context_with(std::string command, Value extra) {
  ExecutionContext context{.command = std::move(command)};
  context.extra = std::move(extra);
  return context;
}

// Collects the keys in the dictionary's own iteration order, so the tests can check the order
// to_dict promises.
std::vector<std::string> keys_of(const Value& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  return keys;
}

// Comparing the dumps checks key order as well as values. With no iterations set, next_iteration
// is 1. The next_command has no --stage and no options.
TEST(ExecutionContextTest, DefaultDictionaryInOrder) {
  const Value dict = ExecutionContext{.command = "plan"}.to_dict();
  Value expected = Value::object();
  expected["command"] = "plan";
  expected["stage"] = 1;
  expected["total_stages"] = 1;
  expected["feature_dir"] = "";
  expected["feature"] = "";
  expected["jira"] = "";
  expected["scope"] = "A";
  expected["folder_exists"] = false;
  expected["state_exists"] = false;
  expected["analysis_dir"] = "";
  expected["project_path"] = "";
  expected["chunk"] = 0;
  expected["next_command"] = "diduvoder plan";
  expected["scope_command"] = kDefaultScopeCommand;
  expected["next_iteration"] = 1;
  EXPECT_EQ(dict.dump(), expected.dump());
}

// to_dict copies fields without checking them: a null feature stays null, an empty scope stays
// empty, and the chunk stays a number.
TEST(ExecutionContextTest, FieldsReachTheDictionaryUnchanged) {
  ExecutionContext context{.command = "analyze-project",
                           .stage_num = 4,
                           .total_stages = 19,
                           .feature_dir = "specs/001-x",
                           .feature = nullptr,
                           .jira = "PROJ-1",
                           .scope = "",
                           .folder_exists = true,
                           .state_exists = true,
                           .analysis_dir = ".analysis/app",
                           .project_path = "/src/app",
                           .chunk = 3};
  const Value dict = context.to_dict();
  EXPECT_EQ(dict["stage"], 4);
  EXPECT_EQ(dict["total_stages"], 19);
  EXPECT_EQ(dict["feature_dir"], "specs/001-x");
  EXPECT_TRUE(dict["feature"].is_null());
  EXPECT_EQ(dict["jira"], "PROJ-1");
  EXPECT_EQ(dict["scope"], "");
  EXPECT_EQ(dict["folder_exists"], true);
  EXPECT_EQ(dict["state_exists"], true);
  EXPECT_EQ(dict["analysis_dir"], ".analysis/app");
  EXPECT_EQ(dict["project_path"], "/src/app");
  EXPECT_EQ(dict["chunk"], 3);
}

// One row of DerivedCommandTexts: the context's command and extra values, with the expected
// next_command and scope_command of its dictionary.
struct DerivedCase {
  std::string name;
  std::string command;
  Value extra;
  std::string next_command;
  std::string scope_command;
};

TEST(ExecutionContextTest, DerivedCommandTexts) {
  // Outside any repository: git cannot tell how long the history is, and the forms stay as named.
  const plovet::testing::TempDir outside;
  const plovet::testing::CwdGuard in_outside(outside.path());
  // In the dictionary's next_command, commits and since never appear for review, while deepwiki's
  // options do. For the scope command a set count wins over since: commits 5 gives "-n 5" and
  // "HEAD~5..HEAD". The number 0 counts as unset, so since is used; the text "0" is set.
  const DerivedCase cases[] = {
      {"default wiki directory is not carried",
       "deepwiki",
       {{"wiki_dir", "wiki"}},
       "diduvoder deepwiki",
       kDefaultScopeCommand},
      {"other wiki directory is carried",
       "deepwiki",
       {{"wiki_dir", "docs/wiki"}},
       "diduvoder deepwiki --wiki-dir=docs/wiki",
       kDefaultScopeCommand},
      {"wiki/ is not the default",
       "deepwiki",
       {{"wiki_dir", "wiki/"}},
       "diduvoder deepwiki --wiki-dir=wiki/",
       kDefaultScopeCommand},
      {"fixed order of options",
       "deepwiki",
       {{"component", "api"}, {"priority", "P2"}},
       "diduvoder deepwiki --priority=P2 --component=api",
       kDefaultScopeCommand},
      {"commits win over since and neither is carried",
       "review",
       {{"commits", 5}, {"since", "2 weeks ago"}},
       "diduvoder review",
       "git log --oneline -n 5 && git diff HEAD~5..HEAD --name-only"},
      {"the number 0 is not set",
       "review",
       {{"commits", 0}, {"since", "2 weeks ago"}},
       "diduvoder review",
       "git log --oneline --since=\"2 weeks ago\" && for c in $(git log --since=\"2 weeks ago\" "
       "--format=%H | tail -1); do git diff \"$c\"^..HEAD --name-only; done"},
      {"the text 0 is set",
       "review",
       {{"commits", "0"}},
       "diduvoder review",
       "git log --oneline -n 0 && git diff HEAD~0..HEAD --name-only"},
      {"unset values count as absent",
       "deepwiki",
       {{"wiki_dir", ""},
        {"priority", nullptr},
        {"component", false},
        {"commits", Value::array()},
        {"since", ""}},
       "diduvoder deepwiki",
       kDefaultScopeCommand},
      {"a value with a blank is quoted",
       "deepwiki",
       {{"component", "two words"}},
       "diduvoder deepwiki --component='two words'",
       kDefaultScopeCommand},
      {"shell syntax in a value stays inert",
       "deepwiki",
       {{"wiki_dir", "$(touch x)"}},
       "diduvoder deepwiki --wiki-dir='$(touch x)'",
       kDefaultScopeCommand},
      {"a commit count with shell syntax is quoted",
       "review",
       {{"commits", "5; rm -rf ~"}},
       "diduvoder review",
       "git log --oneline -n '5; rm -rf ~' && git diff HEAD~'5; rm -rf ~'..HEAD --name-only"},
      {"a date unsafe in double quotes is single-quoted",
       "review",
       {{"since", "$(id) \"x\""}},
       "diduvoder review",
       "git log --oneline --since='$(id) \"x\"' && for c in $(git log --since='$(id) \"x\"' "
       "--format=%H | tail -1); do git diff \"$c\"^..HEAD --name-only; done"},
  };
  // Each row also calls _build_scope_command directly, so the dictionary entry and the method must
  // produce the same text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExecutionContext context = context_with(c.command, c.extra);
    const Value dict = context.to_dict();
    EXPECT_EQ(dict["next_command"], c.next_command);
    EXPECT_EQ(dict["scope_command"], c.scope_command);
    EXPECT_EQ(context._build_scope_command(), c.scope_command);
  }
}

// A scope that reaches back past the first commit (more commits than the history holds, or a date
// before it) prints a diff against the empty tree instead of a range from a commit that does not
// exist; run through a shell, each form lists the changed files and exits with status 0.
TEST(ExecutionContextTest, AScopeLongerThanTheHistoryStillListsTheFiles) {
  // The two EnvGuard blocks pin the committer dates of the initial commit and of the b.txt commit.
  // A since value can then fall before the first commit or between the two. Each guard is scoped
  // to end before the next git call.
  const plovet::testing::TempDir repo;
  {
    plovet::testing::EnvGuard date("GIT_COMMITTER_DATE", "2020-01-01T10:00:00Z");
    plovet::testing::init_repo(repo.path());
  }
  plovet::testing::write_file(repo / "b.txt", "b\n");
  plovet::testing::git(repo.path(), {"add", "b.txt"});
  {
    plovet::testing::EnvGuard date("GIT_COMMITTER_DATE", "2021-01-01T10:00:00Z");
    plovet::testing::git(repo.path(), {"commit", "-q", "-m", "b"});
  }
  const plovet::testing::CwdGuard in_repo(repo.path());
  // The shell substitution that yields the empty tree's hash. It appears literally in the expected
  // command, so the hash is computed only when the shell runs the line.
  const std::string empty_tree = "$(git hash-object -t tree /dev/null)";
  struct Case {
    Value extra;
    std::string scope_command;
  };
  // The history holds two commits. A count of 1 reaches HEAD~1 and keeps a plain range. A count of
  // 2 or more, or a since earlier than the first commit, switches to a diff from the empty tree. A
  // since between the two commits keeps the for-loop form. The text "3" is treated like the number
  // 3.
  const Case cases[] = {
      {{{"commits", 1}}, "git log --oneline -n 1 && git diff HEAD~1..HEAD --name-only"},
      {{{"commits", 2}}, "git log --oneline -n 2 && git diff " + empty_tree + "..HEAD --name-only"},
      {{{"commits", 5}}, "git log --oneline -n 5 && git diff " + empty_tree + "..HEAD --name-only"},
      // As the command line gives it, a text.
      {{{"commits", "3"}},
       "git log --oneline -n 3 && git diff " + empty_tree + "..HEAD --name-only"},
      {{{"since", "2000-01-01"}},
       "git log --oneline --since=\"2000-01-01\" && git diff " + empty_tree + "..HEAD --name-only"},
      {{{"since", "2020-06-01"}},
       "git log --oneline --since=\"2020-06-01\" && for c in $(git log --since=\"2020-06-01\" "
       "--format=%H | tail -1); do git diff \"$c\"^..HEAD --name-only; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope_command);
    const std::string line = context_with("review", c.extra)._build_scope_command();
    EXPECT_EQ(line, c.scope_command);
    // Running through sh in the repository, chosen by the CwdGuard, checks that both the range and
    // the empty-tree forms exit with status 0 and list b.txt.
    const auto run = plovet::base::process::run({"sh", "-c", line});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("b.txt"), std::string::npos) << run.out;
  }
}

// next_iteration is the iterations value plus one only for integer-like values. The text "2", the
// float 2.0, null and false give 1, while true counts as 1 and gives 2. -3 gives -2. The largest
// int64 gives that value plus one as an unsigned number, so it does not wrap round to a negative
// count.
TEST(ExecutionContextTest, NextIterationCountsWholeNumbersOnly) {
  const std::pair<Value, Value> cases[] = {
      {2, 3},
      {"2", 1},
      {true, 2},
      {false, 1},
      {nullptr, 1},
      {2.0, 1},
      {-3, -2},
      {Value::parse("7"), 8},
      {std::numeric_limits<std::int64_t>::max(),
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1},
  };
  EXPECT_EQ(ExecutionContext{.command = "review"}.to_dict()["next_iteration"], 1);
  for (const auto& [iterations, expected] : cases) {
    SCOPED_TRACE(iterations.dump());
    EXPECT_EQ(context_with("review", {{"iterations", iterations}}).to_dict()["next_iteration"],
              expected);
  }
}

// An extra key equal to a derived key replaces that value in its place. "stage" 9 takes the stage
// slot but leaves stage_num at 1, and "next_command" becomes "custom". New keys follow in the
// order given. next_iteration is still computed from the appended iterations 2, giving 3.
TEST(ExecutionContextTest, ExtraValuesReplaceInPlaceOrFollowInOrder) {
  ExecutionContext context = context_with(
      "plan",
      {{"stage", 9}, {"since", "yesterday"}, {"next_command", "custom"}, {"iterations", 2}});
  const Value dict = context.to_dict();
  const std::vector<std::string> expected_keys = {
      "command",      "stage",         "total_stages",   "feature_dir",  "feature",      "jira",
      "scope",        "folder_exists", "state_exists",   "analysis_dir", "project_path", "chunk",
      "next_command", "scope_command", "next_iteration", "since",        "iterations"};
  EXPECT_EQ(keys_of(dict), expected_keys);
  EXPECT_EQ(dict["stage"], 9);
  EXPECT_EQ(context.stage_num, 1);
  EXPECT_EQ(dict["next_command"], "custom");
  EXPECT_EQ(dict["next_iteration"], 3);
}

// Editing a returned dictionary, including an entry copied from `extra`, changes neither the
// context's scope nor its extra values. A copied context gives an equal dictionary.
TEST(ExecutionContextTest, EachDictionaryIsANewCopy) {
  ExecutionContext context = context_with("plan", {{"iterations", 1}});
  Value first = context.to_dict();
  first["scope"] = "B";
  first["iterations"] = 5;
  EXPECT_EQ(context.to_dict(), ExecutionContext(context).to_dict());
  EXPECT_EQ(context.to_dict()["scope"], "A");
  EXPECT_EQ(context.extra["iterations"], 1);
}

// The text "2" for chunk is kept as text, because chunk is a Value field and is not type-checked.
// The name "extra" is not the field: it becomes an entry of `extra`, after implement_completed and
// iterations, in the order given.
TEST(ExecutionContextTest, FromNamedFillsFieldsAndKeepsTheRestInOrder) {
  const ExecutionContext context = ExecutionContext::from_named({
      {"command", "review"},
      {"stage_num", 2},
      {"total_stages", 2},
      {"feature_dir", "specs/001-x"},
      {"feature", ""},
      {"jira", nullptr},
      {"scope", "A"},
      {"folder_exists", true},
      {"state_exists", false},
      {"implement_completed", true},
      {"chunk", "2"},
      {"iterations", 4},
      {"analysis_dir", ".analysis/x"},
      {"extra", "just a name"},
  });
  EXPECT_EQ(context.command, "review");
  EXPECT_EQ(context.stage_num, 2);
  EXPECT_EQ(context.total_stages, 2);
  EXPECT_EQ(context.feature_dir, "specs/001-x");
  EXPECT_TRUE(context.jira.is_null());
  EXPECT_TRUE(context.folder_exists);
  EXPECT_FALSE(context.state_exists);
  EXPECT_EQ(context.chunk, "2");
  EXPECT_EQ(context.analysis_dir, ".analysis/x");
  EXPECT_EQ(context.scope, "A");
  EXPECT_EQ(keys_of(context.extra),
            (std::vector<std::string>{"implement_completed", "iterations", "extra"}));

  // A context from the command alone must equal one built with only the command set.
  const ExecutionContext defaults = ExecutionContext::from_named({{"command", "plan"}});
  EXPECT_EQ(defaults.to_dict(), ExecutionContext{.command = "plan"}.to_dict());
}

// A repeated name is rejected even when both values are equal, and also for a name that lands in
// `extra` (since). A missing command is reported even when other names are present. Kinds are
// strict: the text "2" is no stage number, and the integer 1 is no state flag.
TEST(ExecutionContextTest, FromNamedRejectsDuplicateAndMissingNames) {
  const std::pair<std::vector<std::pair<std::string, Value>>, std::string> cases[] = {
      {{{"command", "plan"}, {"feature_dir", "a"}, {"feature_dir", "b"}},
       "got multiple values for argument 'feature_dir'"},
      {{{"command", "plan"}, {"state_exists", true}, {"x", 1}, {"state_exists", false}},
       "got multiple values for argument 'state_exists'"},
      {{{"command", "plan"}, {"since", "a"}, {"since", "a"}},
       "got multiple values for argument 'since'"},
      {{{"command", "plan"}, {"command", "plan"}}, "got multiple values for argument 'command'"},
      {{{"stage_num", 1}}, "missing required argument: 'command'"},
  };
  for (const auto& [named, message] : cases) {
    SCOPED_TRACE(message);
    try {
      ExecutionContext::from_named(named);
      ADD_FAILURE() << "no error";
    } catch (const base::TypeError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
  EXPECT_THROW(ExecutionContext::from_named({{"command", "plan"}, {"stage_num", "2"}}),
               base::TypeError);
  EXPECT_THROW(ExecutionContext::from_named({{"command", "plan"}, {"state_exists", 1}}),
               base::TypeError);
}

// Builds a stage whose id is "s" followed by its number. The tests vary only its number and its
// creates_folder flag; the fragment and title are placeholders.
StageDefinition stage_numbered(int stage_num, bool creates_folder = false) {
  return StageDefinition{.id = "s" + std::to_string(stage_num),
                         .stage_num = stage_num,
                         .fragment = "f",
                         .title = "t",
                         .creates_folder = creates_folder};
}

// folder_exists comes last with a default, so only the row that checks it names it.
struct NextCommandCase {
  std::string name;
  std::string command;
  int stage_run;
  bool creates_folder;
  bool state_exists;
  Value extra;
  std::optional<std::int64_t> next_stage;
  std::optional<std::string> expected;
  bool folder_exists = false;
};

// Traced rows: after stage 2 with next stage 3 and no state, the line gets "--stage=3". A feature
// state, or a stage that creates the folder, drops it on a forward step. A next stage at or below
// the stage run counts as backward: it names the stage and adds --iterations as next_iteration, so
// absent gives 1 and 3 gives 4. On a forward step a set count is carried unchanged, and 0 is
// dropped. tests or review with since or commits names the stage even with a state. plan with
// commits keeps the state's behaviour but still carries --commits.
TEST(NextCommandTest, BuildsTheNextLine) {
  const Value all_options = {{"since", "2 weeks ago"},
                             {"commits", 3},
                             {"component", "core"},
                             {"priority", "P1"},
                             {"wiki_dir", "docs/wiki"}};
  const NextCommandCase cases[] = {
      {"no next stage", "plan", 2, true, true, all_options, std::nullopt, std::nullopt},
      {"stage number without a state", "plan", 2, false, false, {}, 3, "diduvoder plan --stage=3"},
      {"a state lets the next run detect its stage",
       "plan",
       2,
       false,
       true,
       {},
       3,
       "diduvoder plan"},
      {"a stage that creates the folder", "specify", 1, true, false, {}, 2, "diduvoder specify"},
      {"the folder's existence changes nothing",
       "plan",
       2,
       false,
       false,
       {},
       3,
       "diduvoder plan --stage=3",
       true},
      {"carried options in fixed order", "deepwiki", 1, false, false, all_options, 2,
       "diduvoder deepwiki --stage=2 --wiki-dir=docs/wiki --priority=P1 --component=core "
       "--commits=3 --since=\"2 weeks ago\""},
      {"default wiki directory not carried",
       "deepwiki",
       1,
       false,
       false,
       {{"wiki_dir", "wiki"}},
       2,
       "diduvoder deepwiki --stage=2"},
      {"wiki/ carried",
       "deepwiki",
       1,
       false,
       false,
       {{"wiki_dir", "wiki/"}},
       2,
       "diduvoder deepwiki --stage=2 --wiki-dir=wiki/"},
      {"commits number 0 not carried",
       "review",
       1,
       false,
       false,
       {{"commits", 0}},
       2,
       "diduvoder review --stage=2"},
      {"commits text 0 carried",
       "review",
       1,
       false,
       false,
       {{"commits", "0"}},
       2,
       "diduvoder review --stage=2 --commits=0"},
      {"component with a blank is quoted",
       "deepwiki",
       1,
       false,
       false,
       {{"component", "two words"}},
       2,
       "diduvoder deepwiki --stage=2 --component='two words'"},
      {"since with a double quote is single-quoted",
       "review",
       1,
       false,
       false,
       {{"since", "say \"when\""}},
       2,
       "diduvoder review --stage=2 --since='say \"when\"'"},
      {"since with command substitution is single-quoted",
       "review",
       1,
       false,
       false,
       {{"since", "$(reboot)"}},
       2,
       "diduvoder review --stage=2 --since='$(reboot)'"},
      // Going back names the stage even with a state, and begins the next counted pass.
      {"back edge with a state",
       "review",
       2,
       false,
       true,
       {},
       1,
       "diduvoder review --stage=1 --iterations=1"},
      {"back edge counts on",
       "tests",
       2,
       false,
       true,
       {{"iterations", 3}},
       1,
       "diduvoder tests --stage=1 --iterations=4"},
      {"back edge to the same stage",
       "review",
       2,
       false,
       true,
       {},
       2,
       "diduvoder review --stage=2 --iterations=1"},
      {"back edge from a folder-creating stage",
       "review",
       2,
       true,
       false,
       {},
       1,
       "diduvoder review --stage=1 --iterations=1"},
      {"iterations follow the since piece",
       "review",
       2,
       false,
       true,
       {{"iterations", 1}, {"since", "yesterday"}, {"commits", 4}},
       1,
       "diduvoder review --stage=1 --commits=4 --since=\"yesterday\" --iterations=2"},
      {"forward with a state carries the count",
       "review",
       1,
       false,
       true,
       {{"iterations", 2}},
       2,
       "diduvoder review --iterations=2"},
      {"forward without a state carries the count",
       "review",
       1,
       false,
       false,
       {{"iterations", 2}},
       2,
       "diduvoder review --stage=2 --iterations=2"},
      {"an unset count is not carried forward",
       "review",
       1,
       false,
       true,
       {{"iterations", 0}},
       2,
       "diduvoder review"},
      {"a review scope names the stage forward",
       "tests",
       1,
       false,
       true,
       {{"since", "May"}},
       2,
       "diduvoder tests --stage=2 --since=\"May\""},
      {"a scope on a workflow without a loop changes nothing",
       "plan",
       1,
       false,
       true,
       {{"commits", "2"}},
       2,
       "diduvoder plan --commits=2"},
  };
  // The executor is built from review's table, yet the line's command word comes from the context.
  // That is why rows for plan, deepwiki and specify print their own names.
  const StateMachineExecutor executor(
      machine::WorkflowStateMachine(*configs::get_workflow("review")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExecutionContext context = context_with(c.command, c.extra);
    context.state_exists = c.state_exists;
    context.folder_exists = c.folder_exists;
    EXPECT_EQ(executor.build_next_command(stage_numbered(c.stage_run, c.creates_folder), context,
                                          c.next_stage),
              c.expected);
  }
}

// A folder the caller named travels after the five carried options, quoted like them; without
// one the line is unchanged.
TEST(NextCommandTest, CarriesTheFeatureFolderTheCallerNamed) {
  struct Case {
    std::string folder;
    Value extra;
    bool state_exists;
    std::int64_t stage_run, next_stage;
    std::string expected;
  };
  // The feature folder follows commits and since and comes before iterations. A folder with a
  // blank or a semicolon is single-quoted, and an empty folder adds nothing. The third row names
  // --stage=2 despite the state, because review with commits names its own loop scope.
  const Case cases[] = {
      {"001-alpha", {}, true, 1, 2, "diduvoder review --feature-dir=001-alpha"},
      {"001-alpha", {}, false, 1, 2, "diduvoder review --stage=2 --feature-dir=001-alpha"},
      {"specs/002 two",
       {{"commits", 3}, {"since", "May"}},
       true,
       1,
       2,
       "diduvoder review --stage=2 --commits=3 --since=\"May\" --feature-dir='specs/002 two'"},
      {"x;touch MARK", {}, true, 1, 2, "diduvoder review --feature-dir='x;touch MARK'"},
      {"001-alpha",
       {{"iterations", 2}},
       true,
       2,
       1,
       "diduvoder review --stage=1 --feature-dir=001-alpha --iterations=3"},
      {"", {}, true, 1, 2, "diduvoder review"},
  };
  const StateMachineExecutor executor(
      machine::WorkflowStateMachine(*configs::get_workflow("review")));
  for (const auto& c : cases) {
    ExecutionContext context = context_with("review", c.extra);
    context.state_exists = c.state_exists;
    context.feature_dir_option = c.folder;
    EXPECT_EQ(executor.build_next_command(stage_numbered(static_cast<int>(c.stage_run)), context,
                                          c.next_stage),
              c.expected)
        << c.folder;
  }
}

// An analysis folder the caller named is carried, quoted; one taken from the branch is not.
TEST(NextCommandTest, ANamedAnalysisFolderIsCarriedQuoted) {
  const StateMachineExecutor executor(
      machine::WorkflowStateMachine(*configs::get_workflow("analyze-project")));
  // An analysis_dir alone, as the branch would supply it, is not carried. Only analysis_dir_option
  // puts --analysis-dir on the line.
  ExecutionContext context{.command = "analyze-project", .analysis_dir = ".analysis/shop"};
  EXPECT_EQ(executor.build_next_command(*executor.get_stage_by_num(2), context, 3),
            "diduvoder analyze-project --stage=3");
  context.analysis_dir_option = ".analysis/my analysis";
  EXPECT_EQ(executor.build_next_command(*executor.get_stage_by_num(2), context, 3),
            "diduvoder analyze-project --stage=3 --analysis-dir='.analysis/my analysis'");
}

// iterations is not among the preserved options, so a context with only iterations gives the empty
// text. Otherwise the text starts with a blank, ready to append to the command.
TEST(NextCommandTest, PreservedFlagsStartWithABlankOrAreEmpty) {
  const StateMachineExecutor executor(
      machine::WorkflowStateMachine(*configs::get_workflow("review")));
  EXPECT_EQ(executor._build_preserved_flags(context_with("plan", {{"iterations", 3}})), "");
  EXPECT_EQ(executor._build_preserved_flags(
                context_with("deepwiki", {{"priority", "P3"}, {"iterations", 3}})),
            " --priority=P3");
}

}  // namespace
}  // namespace plovet::core::workflow::executor

namespace plovet::core::workflow::executor {
namespace {

// The default scope command, run by a real shell in a repository without an origin remote, falls
// back to the branch "main" and lists the files the feature branch changed.
TEST(ScopeCommandTest, DefaultCommandFallsBackToMainWithoutARemote) {
  plovet::testing::TempDir repo;
  plovet::testing::init_repo(repo.path());
  // The feature branch is made from the branch init_repo left checked out. With no origin remote,
  // the scope command's fallback to "main" must find that branch for the range to work.
  plovet::testing::git(repo.path(), {"checkout", "-q", "-b", "001-feature"});
  plovet::testing::write_file(repo / "src/login.cpp", "int x;\n");
  plovet::testing::git(repo.path(), {"add", "."});
  plovet::testing::git(repo.path(), {"commit", "-q", "-m", "login"});
  // notes.txt is staged and never committed, so it is listed only by the second command's diff
  // against HEAD. That is why it comes after the committed src/login.cpp in the expected output.
  plovet::testing::write_file(repo / "notes.txt", "uncommitted\n");
  plovet::testing::git(repo.path(), {"add", "notes.txt"});

  const std::string command = ExecutionContext{.command = "review"}._build_scope_command();
  auto result = plovet::base::process::run({"sh", "-c", command}, {.cwd = repo.path()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "src/login.cpp\nnotes.txt\n");
}

// The date scope command, run by a real shell: the files of the commits since the date, and
// nothing (with status 0) when no commit is that recent.
TEST(ScopeCommandTest, DateCommandListsNothingWithoutAnErrorWhenNoCommitIsInRange) {
  plovet::testing::TempDir repo;
  plovet::testing::init_repo(repo.path());
  const auto run_in_repo = [&](const std::string& line) {
    return plovet::base::process::run({"sh", "-c", line}, {.cwd = repo.path()});
  };
  // The first commit dated January 2001, the second June 2001.
  const std::string commit = "git -c user.name=t -c user.email=t@t commit -q --allow-empty ";
  // The commit prefix is run through sh so that the GIT_COMMITTER_DATE assignment applies only to
  // that one git call. The amend re-dates the initial commit, and --allow-empty lets it amend
  // without changes.
  ASSERT_EQ(run_in_repo("GIT_COMMITTER_DATE=2001-01-01T00:00:00 " + commit + "--amend --no-edit")
                .exit_code,
            0);
  plovet::testing::write_file(repo / "src/login.cpp", "int x;\n");
  plovet::testing::git(repo.path(), {"add", "."});
  ASSERT_EQ(run_in_repo("GIT_COMMITTER_DATE=2001-06-01T00:00:00 " + commit + "-m login").exit_code,
            0);

  // The command is made where it runs, as the runner makes it in the agent's folder.
  const plovet::testing::CwdGuard in_repo(repo.path());
  // Builds the scope command while the working folder is the repository, then runs it there. It
  // also requires an empty stderr, so git must not complain about a missing commit.
  const auto scope_output = [&](const char* since) {
    const std::string command =
        ExecutionContext{.command = "review", .extra = {{"since", since}}}._build_scope_command();
    const auto result = run_in_repo(command);
    EXPECT_EQ(result.exit_code, 0) << since << ": " << result.err;
    EXPECT_EQ(result.err, "") << since;
    return result.out;
  };
  // A since between the two commits lists the login commit's log line, whose hash prefix varies
  // (hence ends_with), then the file from the for-loop's diff. A since after every commit leaves
  // the loop with nothing to iterate: no output, status 0.
  const std::string listed = scope_output("2001-03-01");
  EXPECT_TRUE(listed.ends_with(" login\nsrc/login.cpp\n")) << listed;
  EXPECT_EQ(scope_output("2010-01-01"), "");
}

}  // namespace
}  // namespace plovet::core::workflow::executor

// ---------------------------------------------------------------------------------------------
// Running stages

namespace plovet::core::workflow::executor {
namespace {

using definitions::ChunkMap;
using definitions::ChunkScopeMap;
using definitions::Guard;
using definitions::StageDefinition;
using definitions::WorkflowConfig;
using plovet::testing::TempDir;

// A framed block with one boxed line per text, as the console writes it.
std::string block(const std::vector<std::string>& lines) {
  std::string text = std::string(emit::BOX_TOP) + "\n";
  // Each text becomes one boxed line by emit::_format_box_line, between the console's top and
  // bottom borders.
  for (const auto& line : lines) text += emit::_format_box_line(line) + "\n";
  return text + std::string(emit::BOX_BOTTOM) + "\n";
}

// The lines of an ERROR block; the recovery line only when a command is given.
std::string error_block(const std::string& type, const std::vector<std::string>& message_lines,
                        const std::string& recovery) {
  // Message lines follow the "ERROR: <type>" heading and one empty line. The RECOVERY line and its
  // preceding empty line are added only when recovery is non-empty.
  std::vector<std::string> lines = {"ERROR: " + type, ""};
  lines.insert(lines.end(), message_lines.begin(), message_lines.end());
  if (!recovery.empty()) {
    lines.push_back("");
    lines.push_back("RECOVERY: " + recovery);
  }
  return block(lines);
}

// A STAGE block around `content`, with the context lines when there are any.
std::string stage_block(const std::string& heading, const std::string& content,
                        const std::vector<std::string>& context_lines,
                        const std::string& next_line) {
  // The heading and an empty line are boxed. The prompt is wrapped by emit::_wrap_content and each
  // piece written with _format_text_line, as execute_stage writes prompt text.
  std::string text = std::string(emit::BOX_TOP) + "\n" + emit::_format_box_line(heading) + "\n" +
                     emit::_format_box_line("") + "\n";
  for (const auto& line : emit::_wrap_content(content))
    text += emit::_format_text_line(line) + "\n";
  std::vector<std::string> lines;
  // The "Context:" section appears only when context lines are given. The empty line and the NEXT
  // line always close the block.
  if (!context_lines.empty()) {
    lines.push_back("");
    lines.push_back("Context:");
    lines.insert(lines.end(), context_lines.begin(), context_lines.end());
  }
  lines.push_back("");
  lines.push_back(next_line);
  // A context entry wider than the box stands open on the right, as prompt lines do.
  for (const auto& line : lines)
    text +=
        (line.starts_with("  ") ? emit::_format_text_line(line) : emit::_format_box_line(line)) +
        "\n";
  return text + std::string(emit::BOX_BOTTOM) + "\n";
}

// A COMPLETE block with the given next steps.
std::string complete_block(const std::string& title, const std::string& summary,
                           const std::vector<std::string>& steps) {
  // The summary follows the "COMPLETE: <title>" heading. Steps get a "Next steps:" caption and a "
  // - " prefix, and neither appears when there are no steps.
  std::vector<std::string> lines = {"COMPLETE: " + title, "", summary};
  if (!steps.empty()) {
    lines.push_back("");
    lines.push_back("Next steps:");
    for (const auto& step : steps) lines.push_back("  - " + step);
  }
  return block(lines);
}

// The fragment `fragment` of `workflow` rendered with the context, as the agent is to read it.
std::string rendered(std::string_view workflow, std::string_view fragment,
                     const ExecutionContext& context) {
  // Renders the registry's fragment with the same dictionary execute_stage uses, so expected
  // output follows any change to the fragment texts.
  return prompts::render_prompt(prompts::get_prompt_fragment(workflow, fragment),
                                context.to_dict());
}

StateMachineExecutor registry_executor(std::string_view name) {
  std::optional<StateMachineExecutor> executor = create_executor(name);
  // A missing table throws here, so a renamed workflow fails the test at once instead of leaving
  // an empty executor.
  if (!executor) throw std::runtime_error("no workflow " + std::string(name));
  return *executor;
}

struct StageRun {
  ExecutionResult result;
  std::string output;
};

// Runs the stage with output on, then again with output off, which must give the same result
// and write nothing; returns the first run.
StageRun run_stage(const StateMachineExecutor& executor, std::string_view stage_id,
                   const ExecutionContext& context) {
  // The quiet run must give an equal ExecutionResult and write nothing. This checks that
  // emit_output affects only the writing, for every test that uses this helper.
  std::ostringstream out;
  StageRun run{executor.execute_stage(stage_id, context, true, out), ""};
  run.output = out.str();
  std::ostringstream quiet;
  EXPECT_EQ(executor.execute_stage(stage_id, context, false, quiet), run.result);
  EXPECT_EQ(quiet.str(), "");
  return run;
}

// Every guard is named "test_guard". Without a check it always fails, which suits the tests that
// only look at how failures are reported.
Guard guard(
    std::string error_type, std::string message, std::string recovery,
    definitions::GuardCheck check = [](const Value&) { return false; }) {
  return Guard{.name = "test_guard",
               .check = std::move(check),
               .error_type = std::move(error_type),
               .error_message = std::move(message),
               .recovery_cmd = std::move(recovery)};
}

// A workflow with one stage (fragment `fragment`, stage 1 unless told otherwise) after an optional
// first stage, so tests can run a stage whose table they control.
WorkflowConfig one_stage_workflow(std::string name, std::string fragment,
                                  std::vector<Guard> guards = {}, bool is_terminal = true) {
  // The single stage has id "only" and number 1, and is marked terminal unless told otherwise.
  return WorkflowConfig({.name = std::move(name),
                         .initial_stage = "only",
                         .stages = {StageDefinition{.id = "only",
                                                    .stage_num = 1,
                                                    .fragment = std::move(fragment),
                                                    .title = "Only",
                                                    .guards = std::move(guards),
                                                    .is_terminal = is_terminal}}});
}

TEST(StageExecutorTest, CreateExecutorServesRegistryTablesOnly) {
  // Lookup is by exact name: an unknown name, the empty name and "Plan" in another case all give
  // no executor.
  EXPECT_FALSE(create_executor("no-such-workflow"));
  EXPECT_FALSE(create_executor(""));
  EXPECT_FALSE(create_executor("Plan"));

  const StateMachineExecutor plan = registry_executor("plan");
  EXPECT_EQ(plan.workflow_name(), "plan");
  EXPECT_EQ(plan.total_stages(), 4);
  // The executor's machine refers to the registry's table itself, at the same address, which is
  // why the table must outlive the executor.
  EXPECT_EQ(&plan.machine().config(), configs::get_workflow("plan"));

  // Numbers outside 1..4 give none. 2^32+1 would be 1 if cut to 32 bits, so it checks that the
  // number is range-checked before any narrowing.
  const std::pair<std::int64_t, std::optional<std::string>> numbers[] = {
      {1, "01-initialization"},
      {4, "04-design"},
      {0, std::nullopt},
      {5, std::nullopt},
      {-1, std::nullopt},
      {std::int64_t{1} << 32 | 1, std::nullopt},  // does not wrap round to stage 1
  };
  for (const auto& [num, id] : numbers) {
    SCOPED_TRACE(num);
    EXPECT_EQ(plan.get_stage_id_for_num(num), id);
    EXPECT_EQ(plan.get_stage_by_num(num) != nullptr, id.has_value());
  }
}

TEST(StageExecutorTest, NextStageFollowsTheScope) {
  const StateMachineExecutor survey = registry_executor("analyze-project");
  struct Case {
    std::string stage_id;
    Value scope;
    NextStage expected;
  };
  // After the quality-gates stage, scope "B" leads to the cross-cutting stage (10). Every other
  // scope, including the unknown "C", leads to the full-app stage (9). The artifacts stage has no
  // successor.
  const Case cases[] = {
      {"02e-quality-gates", "A", {"03a-full-app", 9}},
      {"02e-quality-gates", "B", {"03b-cross-cutting", 10}},
      {"02e-quality-gates", "C", {"03a-full-app", 9}},
      {"03b-cross-cutting", "B", {"04a-report-chunks-1-3", 11}},
      {"06-artifacts", "A", {std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage_id + " " + c.scope.dump());
    const NextStage next =
        survey.get_next_stage(c.stage_id, {.command = "analyze-project", .scope = c.scope});
    EXPECT_EQ(next.id, c.expected.id);
    EXPECT_EQ(next.num, c.expected.num);
  }
  // get_next_stage lets the machine's stage-not-found error through, unlike execute_stage.
  EXPECT_THROW(survey.get_next_stage("nope", {.command = "analyze-project"}),
               plovet::base::ValueError);
}

TEST(StageExecutorTest, UnknownStageFailsSilently) {
  const StateMachineExecutor plan = registry_executor("plan");
  const StageRun run = run_stage(plan, "99-nothing", {.command = "plan"});
  // The machine's not-found message becomes the only error. No next stage is set, not terminal is
  // reported, and no block is written.
  EXPECT_EQ(run.result, (ExecutionResult{
                            .success = false,
                            .errors = {"Stage '99-nothing' not found in workflow 'plan'"},
                        }));
  EXPECT_EQ(run.output, "");
}

struct GuardCase {
  std::string name;
  // A function rather than a list, because a guard may hold a call counter. Each run then gets
  // guards that start counting from zero.
  std::function<std::vector<Guard>()> guards;  // made anew for each run
  std::vector<std::string> errors;
  std::string block;
};

// The result lists every failing guard as "<type>: <message>", but the block shows only the first.
// Its type is the joined text up to the first ": ", so "Bad: type" splits into "Bad" and "type:
// the message". The recovery line appears only if the guard still fails when checked again for the
// block. A throwing check counts as a failure with "Guard check failed: " and the exception text.
TEST(StageExecutorTest, FailingGuardsShowTheFirstFailure) {
  const GuardCase cases[] = {
      {"two failures: both errors, the first one shown",
       [] {
         return std::vector<Guard>{
             guard("Missing --feature", "Give a feature.", "diduvoder specify --feature=x"),
             guard("Second", "Also wrong.", "second recovery")};
       },
       {"Missing --feature: Give a feature.", "Second: Also wrong."},
       error_block("Missing --feature", {"Give a feature."}, "diduvoder specify --feature=x")},
      {"a passing guard is skipped",
       [] {
         return std::vector<Guard>{
             guard("Passes", "never shown", "none", [](const Value&) { return true; }),
             guard("Fails", "Shown.", "fix it")};
       },
       {"Fails: Shown."},
       error_block("Fails", {"Shown."}, "fix it")},
      {"an error type holding ': ' is cut there",
       [] { return std::vector<Guard>{guard("Bad: type", "the message", "fix")}; },
       {"Bad: type: the message"},
       error_block("Bad", {"type: the message"}, "fix")},
      {"an empty recovery command gives no recovery line",
       [] { return std::vector<Guard>{guard("No way back", "Nothing to run.", "")}; },
       {"No way back: Nothing to run."},
       error_block("No way back", {"Nothing to run."}, "")},
      {"a guard that passes on the second evaluation offers no recovery",
       [] {
         // Held through a shared_ptr so that each copy of the lambda the Guard keeps shares one
         // counter. The first call sees 1 and fails; the block's evaluation sees 2 and passes.
         auto calls = std::make_shared<int>(0);
         return std::vector<Guard>{guard("Flaky", "Failed once.", "never shown",
                                         [calls](const Value&) { return ++*calls > 1; })};
       },
       {"Flaky: Failed once."},
       error_block("Flaky", {"Failed once."}, "")},
      {"a check that throws counts as failed",
       [] {
         return std::vector<Guard>{guard("Broken", "unused", "repair", [](const Value&) -> Value {
           throw plovet::base::TypeError("feature must be text");
         })};
       },
       {"Broken: Guard check failed: feature must be text"},
       error_block("Broken", {"Guard check failed: feature must be text"}, "repair")},
      {"a long message is wrapped, the recovery line is not",
       [] {
         return std::vector<Guard>{guard(
             "Missing --feature",
             "This stage requires --feature parameter. The feature description should have been "
             "collected in the previous stage.",
             "diduvoder specify --feature='your feature description' "
             "--and-a-long-tail-of-options")};
       },
       {"Missing --feature: This stage requires --feature parameter. The feature description "
        "should "
        "have been collected in the previous stage."},
       error_block(
           "Missing --feature",
           {"This stage requires --feature parameter. The feature description",
            "should have been collected in the previous stage."},
           "diduvoder specify --feature='your feature description' --and-a-long-tail-of-options")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run gets its own table, so a guard with a memory starts afresh.
    const WorkflowConfig loud = one_stage_workflow("plan", "01-initialization", c.guards());
    const WorkflowConfig quiet = one_stage_workflow("plan", "01-initialization", c.guards());
    const ExecutionContext context{.command = "plan"};

    std::ostringstream out;
    const ExecutionResult result = StateMachineExecutor(machine::WorkflowStateMachine(loud))
                                       .execute_stage("only", context, true, out);
    // A failed run leaves the next stage unset and is not terminal, whatever the guards say.
    EXPECT_EQ(result, (ExecutionResult{.success = false, .errors = c.errors}));
    EXPECT_EQ(out.str(), c.block);

    std::ostringstream none;
    EXPECT_EQ(StateMachineExecutor(machine::WorkflowStateMachine(quiet))
                  .execute_stage("only", context, false, none),
              result);
    EXPECT_EQ(none.str(), "");
  }
}

TEST(StageExecutorTest, GuardsAreEvaluatedAgainOnlyForTheErrorBlock) {
  auto calls = std::make_shared<int>(0);
  const WorkflowConfig config = one_stage_workflow(
      "plan", "01-initialization", {guard("Counted", "no", "fix", [calls](const Value&) {
        ++*calls;
        return false;
      })});
  const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
  std::ostringstream out;

  // A quiet run evaluates each guard once. A loud run evaluates it once to decide and once more
  // while writing the error block, so the count goes 1 and then 3.
  executor.execute_stage("only", {.command = "plan"}, false, out);
  EXPECT_EQ(*calls, 1);
  executor.execute_stage("only", {.command = "plan"}, true, out);
  EXPECT_EQ(*calls, 3);
}

TEST(StageExecutorTest, ValidateStageListsEveryFailure) {
  const WorkflowConfig config = one_stage_workflow(
      "plan", "01-initialization",
      {guard("A", "first", "x"), guard("Pass", "-", "-", [](const Value&) { return true; }),
       guard("B", "second", "y")});
  const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
  // validate_stage reports every failed guard in table order and skips passing ones, so "A" and
  // "B" appear with "Pass" left out.
  const StageCheck check = executor.validate_stage("only", {.command = "plan"});
  EXPECT_FALSE(check.may_run);
  EXPECT_EQ(check.errors, (std::vector<std::string>{"A: first", "B: second"}));

  // The registry's plan stage 1 passes once both the feature folder and the state exist.
  const StageCheck passing = registry_executor("plan").validate_stage(
      "01-initialization", {.command = "plan", .folder_exists = true, .state_exists = true});
  EXPECT_TRUE(passing.may_run);
  EXPECT_TRUE(passing.errors.empty());
  EXPECT_THROW(executor.validate_stage("nope", {.command = "plan"}), plovet::base::ValueError);
}

TEST(StageExecutorTest, MissingFragmentGivesOneErrorBlock) {
  struct Case {
    std::string workflow;
    std::string fragment;
    std::string error;
    std::string recovery;
  };
  // The error names "<workflow>/<fragment>". The recovery reruns the stage by number under the
  // workflow's name, single-quoting a name with a blank ("my flow").
  const Case cases[] = {
      {"plan", "no-such-fragment", "Prompt fragment not found: plan/no-such-fragment",
       "diduvoder plan --stage=1"},
      {"no-such-workflow", "01-initialization",
       "Prompt fragment not found: no-such-workflow/01-initialization",
       "diduvoder no-such-workflow --stage=1"},
      {"my flow", "01-initialization", "Prompt fragment not found: my flow/01-initialization",
       "diduvoder 'my flow' --stage=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workflow + "/" + c.fragment);
    const WorkflowConfig config = one_stage_workflow(c.workflow, c.fragment);
    const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
    const StageRun run =
        run_stage(executor, "only", {.command = c.workflow, .feature_dir = "specs/001-x"});
    EXPECT_EQ(run.result, (ExecutionResult{.success = false, .errors = {c.error}}));
    EXPECT_EQ(run.output, error_block("Fragment not found", {c.error}, c.recovery));
    // load_prompt reports the missing fragment as none rather than throwing. execute_stage turns
    // that none into the "Fragment not found" block.
    EXPECT_FALSE(executor.load_prompt(config.stages()[0], {.command = c.workflow}));
  }
}

TEST(StageExecutorTest, FirstStageShowsTheContextAndTheNextCommand) {
  const StateMachineExecutor plan = registry_executor("plan");
  const ExecutionContext context{.command = "plan",
                                 .stage_num = 1,
                                 .total_stages = 4,
                                 .feature_dir = "specs/001-login",
                                 .folder_exists = true,
                                 .state_exists = true};
  const StageRun run = run_stage(plan, "01-initialization", context);

  EXPECT_EQ(run.result,
            (ExecutionResult{.success = true, .next_stage_id = "02-setup", .next_stage_num = 2}));
  // Stage 1 lists the whole dictionary in key order. Booleans print as True and False. The scope
  // command's newline becomes "; ", giving kListedScopeCommand. NEXT has no --stage because
  // state_exists is set.
  const std::vector<std::string> context_lines = {"  command: plan",
                                                  "  stage: 1",
                                                  "  total_stages: 4",
                                                  "  feature_dir: specs/001-login",
                                                  "  feature: ",
                                                  "  jira: ",
                                                  "  scope: A",
                                                  "  folder_exists: True",
                                                  "  state_exists: True",
                                                  "  analysis_dir: ",
                                                  "  project_path: ",
                                                  "  chunk: 0",
                                                  "  next_command: diduvoder plan",
                                                  "  scope_command: " + kListedScopeCommand,
                                                  "  next_iteration: 1"};
  EXPECT_EQ(run.output, stage_block("STAGE: 1/4 - Initialization",
                                    rendered("plan", "01-initialization", context), context_lines,
                                    "NEXT: diduvoder plan"));
}

TEST(StageExecutorTest, LaterStageShowsNoContext) {
  // The state file is found on disk, so the next run is named by its number.
  TempDir feature;
  // Puts a state file at .state/state.json inside the feature folder, while the context's
  // state_exists stays false.
  plovet::testing::write_file(feature / ".state/state.json", "{}");
  const StateMachineExecutor plan = registry_executor("plan");
  const ExecutionContext context{
      .command = "plan", .stage_num = 2, .total_stages = 4, .feature_dir = feature.path().string()};
  const StageRun run = run_stage(plan, "02-setup", context);

  EXPECT_EQ(run.result, (ExecutionResult{
                            .success = true, .next_stage_id = "03-research", .next_stage_num = 3}));
  // After stage 1 the STAGE block has no Context section. It holds the heading, the rendered
  // prompt and the NEXT line only.
  EXPECT_EQ(run.output, stage_block("STAGE: 2/4 - Setup", rendered("plan", "02-setup", context), {},
                                    "NEXT: diduvoder plan --stage=3"));
}

struct TerminalCase {
  std::string workflow;
  std::string stage_id;
  std::string fragment;
  int stage_num;
  std::string title;  // the heading of the stage's fragment
  std::string feature_dir;
  std::string complete_title;
  // When set, the REQUIRED update-stage line is expected as the first of the next steps.
  std::optional<std::string> required;  // the REQUIRED step, when one is expected
};

TEST(StageExecutorTest, TerminalStageEndsWithTheCompleteBlock) {
  TempDir analysis;
  const std::string update = "[!] REQUIRED: diduvoder update-stage ";
  // The final block's heading ends in " (FINAL)", NEXT is "[Workflow Complete]", and a COMPLETE
  // block follows. --feature-dir drops one leading "specs/" or "specs\", so
  // "specs/specs/001-login" keeps "specs/001-login". The artifacts come from WORKFLOW_ARTIFACTS:
  // "*" prints '<generated-files>', while an empty entry or a missing row adds nothing. An empty
  // feature_dir gives no REQUIRED step.
  const TerminalCase cases[] = {
      {"plan", "04-design", "04-design", 4, "Design", "specs/001-login", "Plan Complete",
       update + "04-design --status=completed --prompt=plan --feature-dir=001-login "
                "--artifacts='<generated-files>'"},
      {"specify", "06-complete", "06-complete", 6, "Complete", "specs/001-login",
       "Specify Complete",
       update + "06-complete --status=completed --prompt=specify --feature-dir=001-login "
                "--artifacts=spec.md,checklists/requirements.md"},
      {"clarify", "03-complete", "03-complete", 3, "Complete", "specs/001-login",
       "Clarify Complete",
       update + "03-complete --status=completed --prompt=clarify --feature-dir=001-login"},
      {"tasks", "04-complete", "04-complete", 4, "Complete", "specs/001-login", "Tasks Complete",
       update + "04-complete --status=completed --prompt=tasks --feature-dir=001-login "
                "--artifacts=tasks.md"},
      {"checklist", "03-generate", "03-generate", 3, "Generate Checklist", "specs/001-login",
       "Checklist Complete",
       update + "03-generate --status=completed --prompt=checklist --feature-dir=001-login "
                "--artifacts='<generated-files>'"},
      {"analyze", "03-report", "03-report", 3, "Generate Report", "specs/001-login",
       "Analyze Complete",
       update + "03-report --status=completed --prompt=analyze --feature-dir=001-login"},
      {"implement", "05-complete", "05-complete", 5, "Complete", "specs/001-login",
       "Implement Complete",
       update + "05-complete --status=completed --prompt=implement --feature-dir=001-login"},
      // The folder name: one "specs/" or "specs\" prefix removed, any other path kept whole.
      {"plan", "04-design", "04-design", 4, "Design", "specs\\001-login", "Plan Complete",
       update + "04-design --status=completed --prompt=plan --feature-dir=001-login "
                "--artifacts='<generated-files>'"},
      {"plan", "04-design", "04-design", 4, "Design", "/work/app/specs/001-login", "Plan Complete",
       update +
           "04-design --status=completed --prompt=plan --feature-dir=/work/app/specs/001-login "
           "--artifacts='<generated-files>'"},
      {"plan", "04-design", "04-design", 4, "Design", "specs/specs/001-login", "Plan Complete",
       update + "04-design --status=completed --prompt=plan --feature-dir=specs/001-login "
                "--artifacts='<generated-files>'"},
      {"plan", "04-design", "04-design", 4, "Design", "specs/001 login; rm -rf ~", "Plan Complete",
       update + "04-design --status=completed --prompt=plan --feature-dir='001 login; rm -rf ~' "
                "--artifacts='<generated-files>'"},
      {"plan", "04-design", "04-design", 4, "Design", "", "Plan Complete", std::nullopt},
      // A workflow without an artifacts row; its final stage loads a fragment of another id.
      {"analyze-project", "06-artifacts", "06a1-functional-spec-legacy-part1", 16,
       "Generate Final Artifacts", "", "Analyze-Project Complete", std::nullopt},
      {"analyze-project", "06-artifacts", "06a1-functional-spec-legacy-part1", 16,
       "Generate Final Artifacts", "specs/001-login", "Analyze-Project Complete",
       update + "06-artifacts --status=completed --prompt=analyze-project --feature-dir=001-login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workflow + " " + c.feature_dir);
    const StateMachineExecutor executor = registry_executor(c.workflow);
    const ExecutionContext context{.command = c.workflow,
                                   .stage_num = c.stage_num,
                                   .total_stages = executor.total_stages(),
                                   .feature_dir = c.feature_dir,
                                   .feature = "login",
                                   .folder_exists = true,
                                   .state_exists = true,
                                   .analysis_dir = analysis.path().string()};
    const StageRun run = run_stage(executor, c.stage_id, context);
    EXPECT_EQ(run.result, (ExecutionResult{.success = true, .is_terminal = true}));

    // The expected steps are the workflow's own next steps from helpers::get_next_steps, with the
    // REQUIRED line put in front when one is expected.
    std::vector<std::string> steps = helpers::get_next_steps(c.workflow);
    if (c.required) steps.insert(steps.begin(), *c.required);
    const std::string n = std::to_string(c.stage_num);
    EXPECT_EQ(
        run.output,
        stage_block("STAGE: " + n + "/" + n + " - " + c.title + " (FINAL)",
                    rendered(c.workflow, c.fragment, context), {}, "NEXT: [Workflow Complete]") +
            complete_block(c.complete_title, "Completed stage " + n + "/" + n + ".", steps));
  }
}

TEST(StageExecutorTest, StageWithoutNextStageEndsTheWorkflow) {
  // Stage 2 is not marked terminal but has nowhere to go; the summary counts the context's total.
  const WorkflowConfig config(
      {.name = "plan",
       .initial_stage = "first",
       .stages = {StageDefinition{.id = "first",
                                  .stage_num = 1,
                                  .fragment = "01-initialization",
                                  .title = "First",
                                  .next_states = {{"default", "second"}}},
                  StageDefinition{
                      .id = "second", .stage_num = 2, .fragment = "02-setup", .title = "Second"}}});
  const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
  const ExecutionContext context{.command = "plan", .stage_num = 2, .total_stages = 9};
  const StageRun run = run_stage(executor, "second", context);

  EXPECT_EQ(run.result, (ExecutionResult{.success = true, .is_terminal = true}));
  EXPECT_EQ(
      run.output,
      stage_block("STAGE: 2/9 - Setup (FINAL)", rendered("plan", "02-setup", context), {},
                  "NEXT: [Workflow Complete]") +
          complete_block("Plan Complete", "Completed stage 2/9.", helpers::get_next_steps("plan")));
}

TEST(StageExecutorTest, OneStageWorkflowShowsContextThenCompletes) {
  // A workflow without an artifacts row and without next steps of its own.
  const WorkflowConfig config = one_stage_workflow("review", "01-review");
  const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
  const ExecutionContext context{.command = "review", .feature_dir = "specs/007-cart"};
  const StageRun run = run_stage(executor, "only", context);

  EXPECT_EQ(run.result, (ExecutionResult{.success = true, .is_terminal = true}));
  const std::vector<std::string> context_lines = {"  command: review",
                                                  "  stage: 1",
                                                  "  total_stages: 1",
                                                  "  feature_dir: specs/007-cart",
                                                  "  feature: ",
                                                  "  jira: ",
                                                  "  scope: A",
                                                  "  folder_exists: False",
                                                  "  state_exists: False",
                                                  "  analysis_dir: ",
                                                  "  project_path: ",
                                                  "  chunk: 0",
                                                  "  next_command: diduvoder review",
                                                  "  scope_command: " + kListedScopeCommand,
                                                  "  next_iteration: 1"};
  std::vector<std::string> steps = helpers::get_next_steps("review");
  // review has no artifacts row, so the REQUIRED line has no --artifacts. The folder
  // "specs/007-cart" is printed as "007-cart".
  steps.insert(steps.begin(),
               "[!] REQUIRED: diduvoder update-stage only --status=completed --prompt=review "
               "--feature-dir=007-cart");
  EXPECT_EQ(run.output, stage_block("STAGE: 1/1 - Deep Review (FINAL)",
                                    rendered("review", "01-review", context), context_lines,
                                    "NEXT: [Workflow Complete]") +
                            complete_block("Review Complete", "Completed stage 1/1.", steps));
}

struct ChunkCase {
  std::string stage_id;
  Value scope;
  int chunk;
  std::string fragment;  // the fragment expected to be rendered
  std::string warning;   // the one warning expected, empty for none
};

TEST(StageExecutorTest, LoadPromptPicksChunksOrWarnsAndFallsBack) {
  const std::string all_a = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]";
  const std::string fallback = ". Falling back to default fragment.";
  const std::string own = "06a1-functional-spec-legacy-part1";
  // A chunk above 0 picks that chunk's fragment from the scope's map. Scopes "C" and null use
  // scope A's map, and the warning prints null as 'None'. Chunk 0 or below uses the stage's own
  // fragment without a warning. A missing chunk warns, listing the map's keys, and falls back. A
  // stage without chunks, such as 01a-initialization, ignores the chunk silently.
  const ChunkCase cases[] = {
      {"06-artifacts", "A", 2, "06a2-functional-spec-legacy-part2", ""},
      {"06-artifacts", "A", 13, "06d-stage-prompts", ""},
      {"06-artifacts", "A", 14, own,
       "Chunk 14 not found for stage '06-artifacts' scope 'A'. Available chunks: " + all_a +
           fallback},
      {"06-artifacts", "B", 1, "06e-cross-cutting-artifacts", ""},
      {"06-artifacts", "B", 2, own,
       "Chunk 2 not found for stage '06-artifacts' scope 'B'. Available chunks: [1]" + fallback},
      {"06-artifacts", "C", 2, "06a2-functional-spec-legacy-part2", ""},
      {"06-artifacts", "C", 20, own,
       "Chunk 20 not found for stage '06-artifacts' scope 'C'. Available chunks: " + all_a +
           fallback},
      {"06-artifacts", nullptr, 99, own,
       "Chunk 99 not found for stage '06-artifacts' scope 'None'. Available chunks: " + all_a +
           fallback},
      {"06-artifacts", "A", 0, own, ""},
      {"06-artifacts", "B", -1, own, ""},
      {"03a-full-app", "A", 2, "03a2-questions-part2", ""},
      {"03a-full-app", "A", 5, "03a-full-app",
       "Chunk 5 not found for stage '03a-full-app' scope 'A'. Available chunks: [1, 2, 3, 4]" +
           fallback},
      {"01a-initialization", "A", 3, "01a-initialization", ""},
  };
  const StateMachineExecutor survey = registry_executor("analyze-project");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage_id + " " + c.scope.dump() + " " + std::to_string(c.chunk));
    const ExecutionContext context{.command = "analyze-project", .scope = c.scope};
    // Captures the records of the executor's logger for this case only, so each row sees just its
    // own warning.
    plovet::base::LogCapture capture("plovet.core.workflow.executor");
    const std::optional<RenderedPrompt> prompt =
        survey.load_prompt(*survey.machine().get_stage(c.stage_id), context, c.chunk);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->content, rendered("analyze-project", c.fragment, context));

    const auto records = capture.records();
    if (c.warning.empty()) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].level, spdlog::level::warn);
      EXPECT_EQ(records[0].message, c.warning);
    }
  }
}

TEST(StageExecutorTest, LoadPromptWarnsForAnEmptyChunkMapAndTitlesTheFallback) {
  WorkflowConfig config({.name = "analyze-project",
                         .initial_stage = "chunked",
                         .stages = {StageDefinition{.id = "chunked",
                                                    .stage_num = 1,
                                                    .fragment = "01a-initialization",
                                                    .title = "Chunked",
                                                    .chunks = ChunkMap{}}}});
  const StateMachineExecutor executor{machine::WorkflowStateMachine(config)};
  plovet::base::LogCapture capture("plovet.core.workflow.executor");
  // An empty chunk map still counts as chunked: chunk 1 warns with "[]" under the default scope A.
  // The fallback title "Setup & Scope" is the heading of the stage's own fragment, not the table
  // title "Chunked".
  const auto fallback = executor.load_prompt(config.stages()[0], {.command = "analyze-project"}, 1);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->title, "Setup & Scope");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message,
            "Chunk 1 not found for stage 'chunked' scope 'A'. Available chunks: []. Falling back "
            "to default fragment.");
}

TEST(StageExecutorTest, ChunkCountPerScope) {
  const StateMachineExecutor survey = registry_executor("analyze-project");
  const StageDefinition half_empty{
      .id = "x",
      .stage_num = 1,
      .fragment = "x",
      .title = "x",
      .chunk_scope_map = ChunkScopeMap{{"A", ChunkMap{{1, "a1"}}}, {"B", ChunkMap{}}}};
  const StageDefinition empty_chunks{
      .id = "y", .stage_num = 1, .fragment = "y", .title = "y", .chunks = ChunkMap{}};
  struct Case {
    const StageDefinition* stage;
    std::string scope;
    int count;
  };
  // 06-artifacts has 13 chunks for A and 1 for B. The empty scope and "C" count A's 13. A scope
  // whose map is empty counts 0, as does a stage without chunks. With no scope given, the default
  // "A" applies.
  const Case cases[] = {
      {survey.machine().get_stage("06-artifacts"), "A", 13},
      {survey.machine().get_stage("06-artifacts"), "B", 1},
      {survey.machine().get_stage("06-artifacts"), "", 13},
      {survey.machine().get_stage("06-artifacts"), "C", 13},
      {survey.machine().get_stage("03a-full-app"), "A", 4},
      {survey.machine().get_stage("03b-cross-cutting"), "B", 3},
      {survey.machine().get_stage("01a-initialization"), "A", 0},
      {&half_empty, "A", 1},
      {&half_empty, "B", 0},
      {&empty_chunks, "A", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stage->id) + " " + c.scope);
    EXPECT_EQ(survey.get_chunk_count(*c.stage, c.scope), c.count);
  }
  EXPECT_EQ(survey.get_chunk_count(*survey.machine().get_stage("06-artifacts")), 13);
}

TEST(StageExecutorTest, ExtractTitle) {
  const StateMachineExecutor plan = registry_executor("plan");
  const StageDefinition titled{
      .id = "03-id", .stage_num = 3, .fragment = "f", .title = "Stage Title"};
  const StageDefinition untitled{.id = "03-id", .stage_num = 3, .fragment = "f", .title = ""};
  struct Case {
    std::string content;
    const StageDefinition* stage;
    std::string title;
  };
  // Only a line that, after trimming, begins with "# " counts, so "## Sub", "#Tight" and "#\tTab"
  // are skipped. Trailing blanks and a carriage return are trimmed, and an inner "#" is kept. The
  // escaped Unicode blanks are trimmed, but a zero-width character before "#" is not, so that line
  // fails. A "# " line that trims to "#" fails too. With no heading the title is used, or the id
  // when the title is empty.
  const Case cases[] = {
      {"# Hello\nbody", &titled, "Hello"},
      {"intro\n   # Indented heading   \n# Second", &titled, "Indented heading"},
      {"## Sub\n#Tight\n#\tTab\n# Real", &titled, "Real"},
      {"#   padded out \t", &titled, "padded out"},
      {"# Title # with hash", &titled, "Title # with hash"},
      {"text\r\n# Windows line\r\nmore", &titled, "Windows line"},
      {"\u00a0\u3000# Wide blanks\u2003", &titled, "Wide blanks"},
      {"\u200b# Zero width", &titled, "Stage Title"},
      {"# \n#  \nbody", &titled, "Stage Title"},
      {"no heading", &titled, "Stage Title"},
      {"", &titled, "Stage Title"},
      {"no heading", &untitled, "03-id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(plan._extract_title(c.content, *c.stage), c.title);
  }
}

}  // namespace
}  // namespace plovet::core::workflow::executor
