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
  register_workflow_commands(app, action);
  register_state_commands(app, action);
  register_discovery_commands(app, action);
  std::vector<std::string> expected(configs::workflow_names().begin(),
                                    configs::workflow_names().end());
  for (const char* other : {"constitution", "create-feature", "update-stage", "list-stages", "scan",
                            "enumerate", "query"})
    expected.push_back(other);
  EXPECT_EQ(command_names(app), expected);
}

TEST(CommandTable, WorkflowCommandsTakeTheirTablesDescriptionForHelp) {
  CLI::App app;
  Action action;
  register_workflow_commands(app, action);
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

// Parses `args` (after the program name) with the whole command table.
Parsed parse_command_line(std::vector<std::string> args) {
  CLI::App app;
  Action action;
  register_workflow_commands(app, action);
  register_state_commands(app, action);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    return {error.get_exit_code(), error.what()};
  }
  return {0, ""};
}

int parse_status(std::vector<std::string> args) {
  return parse_command_line(std::move(args)).status;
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
