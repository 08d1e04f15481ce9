#include "commands.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/core/workflow/configs/registry.hpp"

namespace diduvoder {
namespace {

namespace configs = plovet::core::workflow::configs;

// The names of the application's sub-commands, in the order they were added.
std::vector<std::string> command_names(CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

TEST(CommandTable, OneCommandPerRegisteredWorkflowThenTheOthers) {
  CLI::App app;
  Action action;
  const std::vector<Command> commands = all_commands();
  register_commands(app, commands, action);
  std::vector<std::string> expected(configs::workflow_names().begin(),
                                    configs::workflow_names().end());
  for (const char* other : {"constitution", "create-feature", "update-stage", "list-stages", "scan",
                            "enumerate", "query"})
    expected.push_back(other);
  EXPECT_EQ(command_names(app), expected);
  std::vector<std::string> table_names;
  for (const Command& command : commands) table_names.push_back(command.name);
  EXPECT_EQ(table_names, expected);
}

TEST(CommandTable, WorkflowCommandsTakeTheirTablesDescriptionForHelp) {
  CLI::App app;
  Action action;
  register_commands(app, workflow_commands(), action);
  for (const std::string_view name : configs::workflow_names())
    EXPECT_EQ(app.get_subcommand(std::string(name))->get_description(), "")
        << "nothing is built before help";
  describe_workflow_commands(app);
  for (const std::string_view name : configs::workflow_names())
    EXPECT_EQ(app.get_subcommand(std::string(name))->get_description(),
              configs::get_workflow(name)->description());
}

struct Parsed {
  int status;           // the exit status CLI11 asks for (0 when the command line is accepted)
  std::string message;  // its message for a refused command line
};

// Parses `args` (after the program name) with `commands` (default: the whole table), the program
// taking at most one. A command line accepted without setting any work has the status -1.
Parsed parse_command_line(std::vector<std::string> args,
                          const std::vector<Command>& commands = all_commands()) {
  CLI::App app;
  app.require_subcommand(0, 1);
  Action action;
  register_commands(app, commands, action);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    return {error.get_exit_code(), error.what()};
  }
  return {action ? 0 : -1, ""};
}

int parse_status(std::vector<std::string> args,
                 const std::vector<Command>& commands = all_commands()) {
  return parse_command_line(std::move(args), commands).status;
}

// A stage that is no whole number, or one past every count, is refused naming the value as
// given and the stages in words; a whole number out of the workflow's range passes on to the
// run, whose block names the way on.
TEST(CommandTable, AStageThatIsNoNumberIsNamedAsGiven) {
  for (const char* stage : {"abc", "99999999999999999999", "2.5"}) {
    SCOPED_TRACE(stage);
    const Parsed parsed = parse_command_line({"plan", std::string("--stage=") + stage});
    EXPECT_NE(parsed.status, 0);
    EXPECT_NE(parsed.message.find(std::string("Value ") + stage + " is not a stage"),
              std::string::npos)
        << parsed.message;
    EXPECT_NE(parsed.message.find("from 1 to 4 (plan has 4 stages)"), std::string::npos)
        << parsed.message;
  }
  for (const char* stage : {"0", "17", "-3", "2"})
    EXPECT_EQ(parse_status({"plan", "--stage", stage}), 0);
  EXPECT_NE(
      parse_command_line({"constitution", "--stage=x"}).message.find("Value x is not a stage"),
      std::string::npos);
}

// The name of the command sole_command picks for `args`, or "" for none.
std::string sole_name(const std::vector<std::string>& args) {
  const std::vector<Command> commands = all_commands();
  const Command* sole = sole_command(commands, args);
  return sole ? sole->name : "";
}

TEST(SoleCommand, TheFirstArgumentsCommandUnlessALaterOneNamesAnother) {
  struct Case {
    std::vector<std::string> args;
    const char* sole;
  };
  const Case cases[] = {
      {{"plan", "--stage=2"}, "plan"},
      {{"plan", "plan"}, "plan"},
      {{"create-feature", "Login", "--jira=P-1"}, "create-feature"},
      {{"query", "search-code", "--query", "helper("}, "query"},
      {{"update-stage", "02-setup", "--status=completed", "--prompt=plan"}, "update-stage"},
      {{"plan", "query"}, ""},
      {{"create-feature", "--", "scan"}, ""},
      {{"query", "search-code", "--query", "plan"}, ""},
      {{"--help"}, ""},
      {{"--version"}, ""},
      {{"nothing"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_EQ(sole_name(c.args), c.sole) << line;
  }
}

// A command line that the sole command accepts is accepted alike by the whole table, and one
// that the whole table refuses is refused by the sole command too (so the whole table's message
// is printed): the choice changes no outcome.
TEST(SoleCommand, ParsesAsTheWholeTableDoes) {
  const std::vector<std::vector<std::string>> lines = {
      {"plan", "--stage=2"},
      {"plan", "--stage=two"},
      {"plan", "--bogus"},
      {"plan", "extra"},
      {"plan", "--help"},
      {"plan", "-h"},
      {"plan", "--version"},
      {"review", "--iterations=-1"},
      {"review", "--commits=0"},
      {"create-feature"},
      {"create-feature", "A", "B"},
      {"create-feature", "--", "--help me"},
      {"update-stage", "02-setup", "--status=done", "--prompt=plan"},
      {"list-stages", "tasks-x", "extra"},
      {"scan", "deep-dive", "--files=a.py"},
      {"scan", "status", "--files=a.py"},
      {"scan", "nothing"},
      {"query"},
      {"query", "nothing"},
      {"query", "index-status", "extra"},
      {"query", "index-status", "--ostrel-mode", "cli"},
      {"constitution", "--stage=2", "--defaults"},
  };
  const std::vector<Command> commands = all_commands();
  for (const std::vector<std::string>& args : lines) {
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    const Command* sole = sole_command(commands, args);
    ASSERT_NE(sole, nullptr) << line;
    const int alone = parse_status(args, {*sole});
    const int whole = parse_status(args);
    if (alone == 0) EXPECT_EQ(whole, 0) << line;
    if (whole != 0) EXPECT_NE(alone, 0) << line;
  }
}

TEST(CommandTable, IterationsBelowZeroAreAUsageError) {
  EXPECT_EQ(parse_status({"review", "--iterations=0"}), 0);
  EXPECT_EQ(parse_status({"review", "--iterations=4"}), 0);
  EXPECT_NE(parse_status({"review", "--iterations=-1"}), 0);
  EXPECT_NE(parse_status({"tests", "--iterations=-20"}), 0);
}

TEST(CommandTable, CreateFeatureTakesADescriptionAfterDoubleDash) {
  EXPECT_EQ(parse_status({"create-feature", "--", "-x starts with a dash"}), 0);
  EXPECT_EQ(parse_status({"create-feature", "--jira=P-1", "--", "--help me"}), 0);
  EXPECT_NE(parse_status({"create-feature", "-x starts with a dash"}), 0);
}

}  // namespace
}  // namespace diduvoder
