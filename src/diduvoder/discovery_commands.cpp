// scan, enumerate and query: the commands that read the project's code index. Each checks its
// arguments with the shared command-line checks (an error there is printed on standard error and
// ends the run with status 1), prints its result record as JSON on standard output, and exits 1
// when that record reports a failure, whose message then also goes to standard error. The
// project is the repository root when no --path names it, so they work from any folder of it.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "commands.hpp"
#include "plovet/base/console.hpp"
#include "plovet/core/census.hpp"
#include "plovet/core/confined.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/ostrel_scans_answers.hpp"
#include "plovet/core/shellaid.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/utils.hpp"
#include "query_command.hpp"
#include "scan_command.hpp"

namespace diduvoder {
namespace {

using plovet::base::Value;
namespace shellaid = plovet::core::shellaid;

// The transport to the code index when none is named: the daemon when one answers, else the
// command line.
constexpr const char* kDefaultMode = "auto";
constexpr const char* kModeHelp =
    "Code-index transport: cli (the tool's command line), mcp (its daemon) or auto (the daemon "
    "when it answers, else the command line)";
constexpr const char* kPathHelp = "Project path (default: the repository root)";

// Where the argument checks report: standard error, coloured as for a terminal.
plovet::base::Console& error_console() {
  static plovet::base::Console console(
      std::cerr, plovet::base::auto_color(::isatty(STDERR_FILENO) == 1, std::getenv("NO_COLOR")));
  return console;
}

// The project folder: the repository of `path` as given (relative to the current folder), or of
// the current folder when none is given; `path` is checked by the shared check first. The code
// index and its daemon serve a whole repository, so a folder inside one stands for the
// repository, and a line on standard error says so.
std::filesystem::path project_folder(const std::string& path, plovet::base::Console& console) {
  const std::filesystem::path project =
      path.empty() ? plovet::core::utils::find_repo_root() : std::filesystem::path(path);
  const std::filesystem::path folder = shellaid::validate_project_path(project, &console);
  const std::filesystem::path root = plovet::core::toolwire::repo_root_of(folder);
  if (root != folder)
    console.print("[yellow]Note:[/yellow] " + plovet::base::escape_markup(folder.string()) +
                  " lies in the repository " + plovet::base::escape_markup(root.string()) +
                  ", whose code index serves every folder of it: this covers the whole "
                  "repository.");
  return root;
}

// Prints `record` for the agent and gives the exit status; a failure record's message also goes
// to standard error, where the person at the terminal sees it while the JSON goes to a file.
int report_record(const Value& record) {
  scan::print_record(record, std::cout);
  if (plovet::core::ostrel_scans::_succeeded(record)) return 0;
  std::cerr << scan::failure_line(record) << '\n';
  return 1;
}

// --path and --ostrel-mode, as scan and query take them.
struct ProjectArgs {
  std::string path;
  std::string mode = kDefaultMode;
};

void add_project_options(CLI::App& command, ProjectArgs& args) {
  command.add_option("--path", args.path, kPathHelp);
  command.add_option("--ostrel-mode", args.mode, kModeHelp)->default_str(kDefaultMode);
}

struct ScanArgs {
  ProjectArgs project;
  std::optional<std::string> analysis_dir;
  scan::ScanRequest request;
};

int run_scan_command(const ScanArgs& args) {
  plovet::base::Console& console = error_console();
  scan::ScanRequest request = args.request;
  request.project_path = project_folder(args.project.path, console);
  request.data_dir =
      shellaid::resolve_output_dir(args.analysis_dir, std::nullopt, "analysis", true, &console);
  // A folder found from the branch or named relatively must stay in the repository (a committed
  // link on its way would send the reports elsewhere); an absolute folder the user typed is taken
  // as it stands.
  if (!args.analysis_dir || !std::filesystem::path(*args.analysis_dir).is_absolute())
    plovet::core::confined::check_resolves_inside_repository(request.data_dir,
                                                             "The analysis folder");
  request.mode = shellaid::validate_ostrel_mode(args.project.mode, &console);
  return scan::run_scans(request, std::cout, std::cerr);
}

void add_scan(CLI::App& app, Action& action) {
  auto* sub = app.add_subcommand(
      "scan", "Run discovery scans of the code index and write their reports to the data folder");
  auto args = std::make_shared<ScanArgs>();
  std::vector<std::string> names(scan::SCAN_NAMES.begin(), scan::SCAN_NAMES.end());
  names.emplace_back(scan::ALL_SCANS);
  sub->add_option("scan", args->request.scan, "The scan, or all of them in turn")
      ->required()
      ->check(CLI::IsMember(names));
  add_project_options(*sub, args->project);
  sub->add_option("--analysis-dir", args->analysis_dir,
                  "Analysis folder; reports go to its data folder (default: from the analysis "
                  "branch)");
  sub->add_option("--files", args->request.files, "deep-dive: files to analyse, comma-separated")
      ->delimiter(',');
  sub->add_option("--fqns", args->request.fqns,
                  "deep-dive: qualified symbol names to analyse, comma-separated")
      ->delimiter(',');
  sub->callback([&action, args] {
    const std::string& name = args->request.scan;
    if ((args->request.files || args->request.fqns) && name != "deep-dive" &&
        name != scan::ALL_SCANS)
      throw CLI::ValidationError("--files and --fqns belong to the deep-dive scan (or all)");
    action = [args] { return run_scan_command(*args); };
  });
}

int run_enumerate_command(const std::string& path) {
  const auto root = project_folder(path, error_console());
  return report_record(plovet::core::census::enumerate_index(root));
}

void add_enumerate(CLI::App& app, Action& action) {
  auto* sub = app.add_subcommand(
      "enumerate",
      "List every file and type of the code index (through its daemon) with the language, "
      "test-file and naming patterns they follow");
  auto path = std::make_shared<std::string>();
  sub->add_option("--path", *path, kPathHelp);
  sub->callback([&action, path] { action = [path] { return run_enumerate_command(*path); }; });
}

int run_query_command(const ProjectArgs& project, const query::QueryCall& call) {
  plovet::base::Console& console = error_console();
  const auto root = project_folder(project.path, console);
  const std::string mode = shellaid::validate_ostrel_mode(project.mode, &console);
  plovet::core::ostrel_discovery::OstrelDiscovery discovery(
      root, plovet::core::ostrel_discovery::DEFAULT_TIMEOUT, mode);
  return report_record(call(discovery));
}

// The usage error for a tool name that is not one of the queries: the name and the list of them.
std::string unknown_tool(const std::string& name) {
  std::string message = "unknown tool '" + name + "'\ntools:";
  for (const query::QueryTool& tool : query::QUERY_TOOLS()) message += "\n  " + tool.name;
  return message;
}

void add_query(CLI::App& app, Action& action) {
  auto* sub =
      app.add_subcommand("query", "Run one query of the code index and print its result record");
  // The tool is checked here rather than by CLI11, whose error for a name that is no tool would
  // be "A subcommand is required": what is left over reaches the callback below.
  sub->require_subcommand(0, 1);
  sub->callback([sub] {
    const std::vector<std::string> left_over = sub->remaining();
    if (sub->get_subcommands().empty()) {
      if (left_over.empty()) throw CLI::RequiredError("A tool");
      throw CLI::ValidationError(unknown_tool(left_over.front()));
    }
    if (!left_over.empty()) throw CLI::ExtrasError(left_over);
  });
  for (const query::QueryTool& tool : query::QUERY_TOOLS()) {
    auto* command = sub->add_subcommand(tool.name, tool.help);
    auto project = std::make_shared<ProjectArgs>();
    add_project_options(*command, *project);
    query::QueryCall call = tool.bind(*command);
    command->callback([&action, project, call] {
      action = [project, call] { return run_query_command(*project, call); };
    });
  }
  // Set after the tools were added, which would otherwise take it over.
  sub->allow_extras();
}

}  // namespace

void register_discovery_commands(CLI::App& app, Action& action) {
  add_scan(app, action);
  add_enumerate(app, action);
  add_query(app, action);
}

}  // namespace diduvoder
