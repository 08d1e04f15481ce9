// The diduvoder command line. Standard output carries only what the agent reads; errors go to
// standard error. Exit status: 0 done, 1 failure, 2 usage error.

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "plovet/base/errors.hpp"

int main(int argc, char** argv) {
  CLI::App app{"diduvoder: spec-driven development workflows for an AI coding agent", "diduvoder"};
  app.set_version_flag("--version", std::string("diduvoder ") + PLOVET_VERSION);
  app.require_subcommand(0, 1);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    fmt::print(stderr, "Error: {}\nRun 'diduvoder --help' for usage.\n", e.what());
    return 2;
  }
  try {
    if (argc == 1) {
      std::cout << app.help();
      return 0;
    }
  } catch (const plovet::base::ExitRequest& req) {
    return req.code;
  } catch (const std::exception& e) {
    fmt::print(stderr, "Error: {}\n", e.what());
    return 1;
  }
  return 0;
}
