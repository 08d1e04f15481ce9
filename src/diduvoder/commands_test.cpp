#include "commands.hpp"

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

}  // namespace
}  // namespace diduvoder
