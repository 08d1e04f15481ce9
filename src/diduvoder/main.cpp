// The diduvoder command line. Standard output carries only what the agent reads; errors go to
// standard error. Exit status: 0 done, 1 failure, 2 usage error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "commands.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/log.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/ostrel_discovery.hpp"

namespace {

// Flushes standard output and gives the exit status: `status`, or 1 with a message when writing
// or flushing standard output failed in a run that would otherwise have succeeded (the agent
// would read a cut block as a whole one). Every way out of main after parsing passes through here.
int finish(int status) {
  errno = 0;
  std::cout.flush();  // a stream that failed before does not try again: errno stays 0
  if (std::cout || status != 0) return status;
  const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
  fmt::print(stderr, "Error: cannot write to standard output{}\n", reason);
  return 1;
}

// The application's description, version flag and rule of one command at most, without commands.
void describe_program(CLI::App& app) {
  const std::string program(plovet::core::layout::PROGRAM);
  app.name(program);
  app.description(program +
                  ": spec-driven development workflows for an AI coding agent.\n"
                  "Run one stage at a time and follow the NEXT line each block prints.");
  app.set_version_flag("--version", program + " " + PLOVET_VERSION);
  app.require_subcommand(0, 1);
}

// Whether `app` takes the command line without an error, a call for help or for the version.
bool parses(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Error&) {
    return false;
  }
  return true;
}

// Runs `action` and gives the exit status; what it throws is reported as main reports errors.
int run(const diduvoder::Action& action) {
  // A discovery command in the mode "auto" that finds no daemon says once that it uses the
  // slower command line.
  plovet::core::ostrel_discovery::set_auto_fallback_notice_stream(&std::cerr);
  int status = 0;
  try {
    status = action();
  } catch (const plovet::base::ExitRequest& request) {
    status = request.code;
  } catch (const std::exception& e) {
    std::cout.flush();
    fmt::print(stderr, "Error: {}\n", e.what());
    status = 1;
  }
  status = finish(status);
  plovet::base::shutdown_logging();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<diduvoder::Command> commands = diduvoder::all_commands();
  // The one command the command line names, alone (see sole_command). Its work reads the options
  // the application holds, so the application lives until the work is done. A command line it
  // does not take to work (help, a usage error) goes to the whole table, whose messages say it.
  if (const diduvoder::Command* sole =
          diduvoder::sole_command(commands, std::vector<std::string>(argv + 1, argv + argc))) {
    CLI::App app;
    describe_program(app);
    diduvoder::Action action;
    diduvoder::register_commands(app, {*sole}, action);
    if (parses(app, argc, argv) && action) return run(action);
  }

  CLI::App app;
  describe_program(app);
  diduvoder::Action action;
  diduvoder::register_commands(app, commands, action);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    diduvoder::describe_workflow_commands(app);
    return finish(app.exit(e));
  } catch (const CLI::CallForAllHelp& e) {
    diduvoder::describe_workflow_commands(app);
    return finish(app.exit(e));
  } catch (const CLI::CallForVersion& e) {
    return finish(app.exit(e));
  } catch (const CLI::ParseError& e) {
    fmt::print(stderr, "Error: {}\nRun '{}' for usage.\n", e.what(),
               plovet::core::layout::command_line("--help"));
    return 2;
  }
  if (!action) {
    action = [&app] {
      diduvoder::describe_workflow_commands(app);
      std::cout << app.help();
      return 0;
    };
  }
  return run(action);
}
