#pragma once
// The command table of the diduvoder front end: each register_* function adds its sub-commands
// to the application and sets `action` to the work to do once the command line has been parsed.

#include <functional>

#include <CLI/CLI.hpp>

namespace diduvoder {

using Action = std::function<int()>;  // returns the exit status

// The staged workflows (specify ... deepwiki) and the constitution command.
void register_workflow_commands(CLI::App& app, Action& action);
// create-feature, update-stage and list-stages.
void register_state_commands(CLI::App& app, Action& action);

}  // namespace diduvoder
