#pragma once
// `diduvoder query <tool>`: one query of the code-index tool through the discovery object, for an
// agent that needs a single answer (the callers of a symbol, the tests of a file). Each tool is a
// command of its own whose flags are the query's parameters, spelt as the tool's command line
// spells them ("--include-private false", "--kinds class,method"), except that `--path` names the
// project, as in every discovery command: the file of a one-file query is `--file`, the path
// prefix of list-files `--prefix`. A flag left out keeps the query's default.

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "plovet/core/ostrel_discovery.hpp"

namespace diduvoder::query {

namespace od = plovet::core::ostrel_discovery;

// Runs the query with the flags given on the command line.
using QueryCall = std::function<od::QueryResult(od::IDiscovery& discovery)>;

// One query of the code-index tool as a command.
struct QueryTool {
  std::string name;  // the tool's command-line name, "get-callers"
  std::string help;
  // Adds the query's flags to `command`, bound to a fresh record of its options, and returns the
  // call that runs the query with that record once the command line has been parsed.
  std::function<QueryCall(CLI::App& command)> bind;
};

// Every query of the discovery object, "index-status" first, then in the order of its interface.
// Built on first use.
const std::vector<QueryTool>& QUERY_TOOLS();

}  // namespace diduvoder::query
