#pragma once
// The command table of the diduvoder front end: each command adds itself, with its options, to
// the application and sets `action` to the work to do once the command line has been parsed.
// The work itself is done by the library; the front end only maps options to its arguments.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace diduvoder {

using Action = std::function<int()>;  // returns the exit status

// One command: its name, and the function that adds the sub-command of that name to `app`.
struct Command {
  std::string name;
  void (*add)(CLI::App& app, std::string_view name, Action& action);
};

// One command per workflow of the registry, in its order, and the constitution command.
std::vector<Command> workflow_commands();
// create-feature, update-stage and list-stages.
std::vector<Command> state_commands();
// scan, enumerate and query: the commands that read the project's code index.
std::vector<Command> discovery_commands();
// Every command, in the order help lists them: the workflow, state and discovery commands.
std::vector<Command> all_commands();

// Adds each of `commands` to `app`, in their order.
void register_commands(CLI::App& app, const std::vector<Command>& commands, Action& action);

// The command of `commands` that the command line `args` (after the program name) can be parsed
// with alone, or nullptr. Building every command's options is most of the work of a stage run,
// and parsing with one command gives what parsing with all gives when the first argument names
// that command and no later argument names another (CLI11 looks for a word the command does not
// take among the other commands). Help and usage errors still need the whole table.
const Command* sole_command(const std::vector<Command>& commands,
                            const std::vector<std::string>& args);

// Gives each workflow command the description of its table. Called only before help is printed,
// so that a run builds no table it does not use.
void describe_workflow_commands(CLI::App& app);

}  // namespace diduvoder
