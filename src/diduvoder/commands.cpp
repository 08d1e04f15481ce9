// The whole command table, and the choice of the one command a command line needs.

#include "commands.hpp"

#include <algorithm>

namespace diduvoder {

// Appends the state commands and then the discovery commands to the workflow commands, keeping the
// order that help lists them in.
std::vector<Command> all_commands() {
  std::vector<Command> commands = workflow_commands();
  for (auto part : {state_commands, discovery_commands}) {
    std::vector<Command> more = part();
    commands.insert(commands.end(), more.begin(), more.end());
  }
  return commands;
}

void register_commands(CLI::App& app, const std::vector<Command>& commands, Action& action) {
  for (const Command& command : commands) command.add(app, command.name, action);
}

const Command* sole_command(const std::vector<Command>& commands,
                            const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  const Command* named = nullptr;
  for (const Command& command : commands) {
    if (command.name == args.front()) {
      named = &command;
    } else if (std::find(args.begin() + 1, args.end(), command.name) != args.end()) {
      return nullptr;
    }
  }
  // This is still nullptr when the first argument names no command, such as "--help".
  return named;
}

}  // namespace diduvoder
