#include "plovet/core/workflow/executor.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::executor {
namespace {

using definitions::StageDefinition;

const std::string kDefaultScopeCommand =
    "MAIN=$(git symbolic-ref refs/remotes/origin/HEAD 2>/dev/null | sed 's@^refs/remotes/origin/@@')"
    "; [ -n \"$MAIN\" ] || MAIN=main\n"
    "git diff --name-only \"$MAIN\"...HEAD 2>/dev/null; git diff --name-only HEAD 2>/dev/null";

ExecutionContext context_with(std::string command, Value extra) {
  ExecutionContext context{.command = std::move(command)};
  context.extra = std::move(extra);
  return context;
}

std::vector<std::string> keys_of(const Value& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  return keys;
}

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

struct DerivedCase {
  std::string name;
  std::string command;
  Value extra;
  std::string next_command;
  std::string scope_command;
};

TEST(ExecutionContextTest, DerivedCommandTexts) {
  const DerivedCase cases[] = {
      {"default wiki directory is not carried", "deepwiki", {{"wiki_dir", "wiki"}},
       "diduvoder deepwiki", kDefaultScopeCommand},
      {"other wiki directory is carried", "deepwiki", {{"wiki_dir", "docs/wiki"}},
       "diduvoder deepwiki --wiki-dir=docs/wiki", kDefaultScopeCommand},
      {"wiki/ is not the default", "deepwiki", {{"wiki_dir", "wiki/"}},
       "diduvoder deepwiki --wiki-dir=wiki/", kDefaultScopeCommand},
      {"fixed order of options", "deepwiki", {{"component", "api"}, {"priority", "P2"}},
       "diduvoder deepwiki --priority=P2 --component=api", kDefaultScopeCommand},
      {"commits win over since and neither is carried", "review",
       {{"commits", 5}, {"since", "2 weeks ago"}}, "diduvoder review",
       "git log --oneline -n 5 && git diff HEAD~5..HEAD --name-only"},
      {"the number 0 is not set", "review", {{"commits", 0}, {"since", "2 weeks ago"}},
       "diduvoder review",
       "git log --oneline --since=\"2 weeks ago\" && git diff $(git log --since=\"2 weeks ago\" "
       "--format=%H | tail -1)^..HEAD --name-only"},
      {"the text 0 is set", "review", {{"commits", "0"}}, "diduvoder review",
       "git log --oneline -n 0 && git diff HEAD~0..HEAD --name-only"},
      {"unset values count as absent", "deepwiki",
       {{"wiki_dir", ""}, {"priority", nullptr}, {"component", false}, {"commits", Value::array()},
        {"since", ""}},
       "diduvoder deepwiki", kDefaultScopeCommand},
      {"a value with a blank is quoted", "deepwiki", {{"component", "two words"}},
       "diduvoder deepwiki --component='two words'", kDefaultScopeCommand},
      {"shell syntax in a value stays inert", "deepwiki", {{"wiki_dir", "$(touch x)"}},
       "diduvoder deepwiki --wiki-dir='$(touch x)'", kDefaultScopeCommand},
      {"a commit count with shell syntax is quoted", "review", {{"commits", "5; rm -rf ~"}},
       "diduvoder review",
       "git log --oneline -n '5; rm -rf ~' && git diff HEAD~'5; rm -rf ~'..HEAD --name-only"},
      {"a date unsafe in double quotes is single-quoted", "review", {{"since", "$(id) \"x\""}},
       "diduvoder review",
       "git log --oneline --since='$(id) \"x\"' && git diff $(git log --since='$(id) \"x\"' "
       "--format=%H | tail -1)^..HEAD --name-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExecutionContext context = context_with(c.command, c.extra);
    const Value dict = context.to_dict();
    EXPECT_EQ(dict["next_command"], c.next_command);
    EXPECT_EQ(dict["scope_command"], c.scope_command);
    EXPECT_EQ(context._build_scope_command(), c.scope_command);
  }
}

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

TEST(ExecutionContextTest, ExtraValuesReplaceInPlaceOrFollowInOrder) {
  ExecutionContext context = context_with(
      "plan", {{"stage", 9}, {"since", "yesterday"}, {"next_command", "custom"}, {"iterations", 2}});
  const Value dict = context.to_dict();
  const std::vector<std::string> expected_keys = {
      "command",       "stage",        "total_stages", "feature_dir",  "feature",
      "jira",          "scope",        "folder_exists", "state_exists", "analysis_dir",
      "project_path",  "chunk",        "next_command", "scope_command", "next_iteration",
      "since",         "iterations"};
  EXPECT_EQ(keys_of(dict), expected_keys);
  EXPECT_EQ(dict["stage"], 9);
  EXPECT_EQ(context.stage_num, 1);
  EXPECT_EQ(dict["next_command"], "custom");
  EXPECT_EQ(dict["next_iteration"], 3);
}

TEST(ExecutionContextTest, EachDictionaryIsANewCopy) {
  ExecutionContext context = context_with("plan", {{"iterations", 1}});
  Value first = context.to_dict();
  first["scope"] = "B";
  first["iterations"] = 5;
  EXPECT_EQ(context.to_dict(), ExecutionContext(context).to_dict());
  EXPECT_EQ(context.to_dict()["scope"], "A");
  EXPECT_EQ(context.extra["iterations"], 1);
}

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

  const ExecutionContext defaults = ExecutionContext::from_named({{"command", "plan"}});
  EXPECT_EQ(defaults.to_dict(), ExecutionContext{.command = "plan"}.to_dict());
}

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

StageDefinition stage_numbered(int stage_num, bool creates_folder = false) {
  return StageDefinition{.id = "s" + std::to_string(stage_num),
                         .stage_num = stage_num,
                         .fragment = "f",
                         .title = "t",
                         .creates_folder = creates_folder};
}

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

TEST(NextCommandTest, BuildsTheNextLine) {
  const Value all_options = {{"since", "2 weeks ago"}, {"commits", 3}, {"component", "core"},
                             {"priority", "P1"},       {"wiki_dir", "docs/wiki"}};
  const NextCommandCase cases[] = {
      {"no next stage", "plan", 2, true, true, all_options, std::nullopt, std::nullopt},
      {"stage number without a state", "plan", 2, false, false, {}, 3, "diduvoder plan --stage=3"},
      {"a state lets the next run detect its stage", "plan", 2, false, true, {}, 3, "diduvoder plan"},
      {"a stage that creates the folder", "specify", 1, true, false, {}, 2, "diduvoder specify"},
      {"the folder's existence changes nothing", "plan", 2, false, false, {}, 3,
       "diduvoder plan --stage=3", true},
      {"carried options in fixed order", "deepwiki", 1, false, false, all_options, 2,
       "diduvoder deepwiki --stage=2 --wiki-dir=docs/wiki --priority=P1 --component=core "
       "--commits=3 --since=\"2 weeks ago\""},
      {"default wiki directory not carried", "deepwiki", 1, false, false, {{"wiki_dir", "wiki"}}, 2,
       "diduvoder deepwiki --stage=2"},
      {"wiki/ carried", "deepwiki", 1, false, false, {{"wiki_dir", "wiki/"}}, 2,
       "diduvoder deepwiki --stage=2 --wiki-dir=wiki/"},
      {"commits number 0 not carried", "review", 1, false, false, {{"commits", 0}}, 2,
       "diduvoder review --stage=2"},
      {"commits text 0 carried", "review", 1, false, false, {{"commits", "0"}}, 2,
       "diduvoder review --stage=2 --commits=0"},
      {"component with a blank is quoted", "deepwiki", 1, false, false,
       {{"component", "two words"}}, 2, "diduvoder deepwiki --stage=2 --component='two words'"},
      {"since with a double quote is single-quoted", "review", 1, false, false,
       {{"since", "say \"when\""}}, 2, "diduvoder review --stage=2 --since='say \"when\"'"},
      {"since with command substitution is single-quoted", "review", 1, false, false,
       {{"since", "$(reboot)"}}, 2, "diduvoder review --stage=2 --since='$(reboot)'"},
      // Going back names the stage even with a state, and begins the next counted pass.
      {"back edge with a state", "review", 2, false, true, {}, 1,
       "diduvoder review --stage=1 --iterations=1"},
      {"back edge counts on", "tests", 2, false, true, {{"iterations", 3}}, 1,
       "diduvoder tests --stage=1 --iterations=4"},
      {"back edge to the same stage", "review", 2, false, true, {}, 2,
       "diduvoder review --stage=2 --iterations=1"},
      {"back edge from a folder-creating stage", "review", 2, true, false, {}, 1,
       "diduvoder review --stage=1 --iterations=1"},
      {"iterations follow the since piece", "review", 2, false, true,
       {{"iterations", 1}, {"since", "yesterday"}, {"commits", 4}}, 1,
       "diduvoder review --stage=1 --commits=4 --since=\"yesterday\" --iterations=2"},
      {"forward with a state carries the count", "review", 1, false, true, {{"iterations", 2}}, 2,
       "diduvoder review --iterations=2"},
      {"forward without a state carries the count", "review", 1, false, false,
       {{"iterations", 2}}, 2, "diduvoder review --stage=2 --iterations=2"},
      {"an unset count is not carried forward", "review", 1, false, true, {{"iterations", 0}}, 2,
       "diduvoder review"},
  };
  const StateMachineExecutor executor;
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

TEST(NextCommandTest, PreservedFlagsStartWithABlankOrAreEmpty) {
  const StateMachineExecutor executor;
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
  plovet::testing::git(repo.path(), {"checkout", "-q", "-b", "001-feature"});
  plovet::testing::write_file(repo / "src/login.cpp", "int x;\n");
  plovet::testing::git(repo.path(), {"add", "."});
  plovet::testing::git(repo.path(), {"commit", "-q", "-m", "login"});
  plovet::testing::write_file(repo / "notes.txt", "uncommitted\n");
  plovet::testing::git(repo.path(), {"add", "notes.txt"});

  const std::string command = ExecutionContext{.command = "review"}._build_scope_command();
  auto result = plovet::base::process::run({"sh", "-c", command}, {.cwd = repo.path()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "src/login.cpp\nnotes.txt\n");
}

}  // namespace
}  // namespace plovet::core::workflow::executor
