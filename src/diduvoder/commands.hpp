#pragma once
// The command table of the diduvoder front end: each register_* function adds its sub-commands
// to the application and sets `action` to the work to do once the command line has been parsed.
// The work itself is done by the library; the front end only maps options to its arguments.

#include <functional>

#include <CLI/CLI.hpp>

namespace diduvoder {

using Action = std::function<int()>;  // returns the exit status

// One command per workflow of the registry, in its order, and the constitution command.
void register_workflow_commands(CLI::App& app, Action& action);
// create-feature, update-stage and list-stages.
void register_state_commands(CLI::App& app, Action& action);
// scan, enumerate and query: the commands that read the project's code index.
void register_discovery_commands(CLI::App& app, Action& action);

// Gives each workflow command the description of its table. Called only before help is printed,
// so that a run builds no table it does not use.
void describe_workflow_commands(CLI::App& app);

}  // namespace diduvoder
