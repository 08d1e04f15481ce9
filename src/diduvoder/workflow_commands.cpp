// The staged workflow commands and the constitution command.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.hpp"
#include "plovet/base/value.hpp"
#include "plovet/commands/constitution.hpp"
#include "plovet/core/git.hpp"
#include "plovet/core/shellaid.hpp"
#include "plovet/core/stages.hpp"

namespace diduvoder {
namespace {

using plovet::base::Value;

struct WorkflowDef {
  const char* name;
  const char* help;
};

const WorkflowDef kWorkflows[] = {
    {"specify", "Write a feature specification (creates the feature branch and folder)"},
    {"clarify", "Resolve open questions in the feature specification"},
    {"plan", "Write the technical plan of a feature"},
    {"tasks", "Break the plan into ordered tasks"},
    {"implement", "Implement the tasks of a feature"},
    {"checklist", "Write a requirements-quality checklist"},
    {"analyze", "Check specification, plan and tasks for consistency"},
    {"review", "Review the changes and fix what the review finds (a loop)"},
    {"tests", "Review test coverage and add the missing tests (a loop)"},
    {"analyze-project", "Analyse an existing project into documentation (on an analysis branch)"},
    {"deepwiki", "Write a documentation wiki of the project"},
};

// The options of one workflow command; only the ones given are passed on.
struct WorkflowArgs {
  std::int64_t stage = 0;
  std::int64_t iterations = 0;
  std::string feature_dir;
  // (option name, context key, value)
  std::vector<std::tuple<std::string, std::string, std::string>> texts = {
      {"--feature", "feature", ""},   {"--jira", "jira", ""},           {"--scope", "scope", ""},
      {"--path", "project_path", ""}, {"--analysis-dir", "analysis_dir", ""},
      {"--wiki-dir", "wiki_dir", ""}, {"--priority", "priority", ""},   {"--component", "component", ""},
      {"--commits", "commits", ""},   {"--since", "since", ""},
  };
  std::vector<CLI::Option*> text_options;
  CLI::Option* stage_option = nullptr;
  CLI::Option* iterations_option = nullptr;
  CLI::Option* feature_dir_option = nullptr;
  CLI::Option* path_option = nullptr;
};

// For analyze-project without --analysis-dir: the analysis folder of the current analysis branch
// (.analysis/<folder>), when there is one and its name is a single plain path segment.
std::optional<std::string> analysis_dir_from_branch() {
  if (!plovet::core::git::is_on_analysis_branch()) return std::nullopt;
  auto folder = plovet::core::git::get_folder_name_from_branch();
  if (!folder || !plovet::core::shellaid::is_single_path_segment(*folder)) return std::nullopt;
  return ".analysis/" + *folder;
}

int run_workflow(const std::string& command, const WorkflowArgs& args) {
  Value context = Value::object();
  for (size_t i = 0; i < args.texts.size(); ++i)
    if (args.text_options[i]->count() > 0) context[std::get<1>(args.texts[i])] = std::get<2>(args.texts[i]);
  if (args.iterations_option->count() > 0) context["iterations"] = args.iterations;
  if (command == "analyze-project" && !context.contains("analysis_dir"))
    if (auto dir = analysis_dir_from_branch()) context["analysis_dir"] = *dir;

  std::optional<std::int64_t> stage;
  if (args.stage_option->count() > 0) stage = args.stage;
  std::optional<std::string> feature_dir;
  if (args.feature_dir_option->count() > 0) feature_dir = args.feature_dir;
  std::optional<std::string> path;
  if (args.path_option->count() > 0) path = std::get<2>(args.texts[3]);
  plovet::core::stages::run_staged_command(command, stage, path, feature_dir, context);
  return 0;
}

void add_workflow(CLI::App& app, const WorkflowDef& def, Action& action) {
  auto* sub = app.add_subcommand(def.name, def.help);
  auto args = std::make_shared<WorkflowArgs>();
  args->stage_option = sub->add_option("--stage", args->stage, "Stage number to run (default: detected from the state)");
  args->feature_dir_option = sub->add_option("--feature-dir", args->feature_dir, "Feature folder (default: from the git branch)");
  for (auto& [option, key, value] : args->texts) args->text_options.push_back(sub->add_option(option, value));
  args->text_options[0]->description("Feature description");
  args->text_options[1]->description("Ticket reference");
  args->text_options[2]->description("Analysis scope: A (whole application) or B (one concern)");
  args->text_options[3]->description("Project path");
  args->path_option = args->text_options[3];
  args->text_options[4]->description("Analysis directory (default: from the analysis branch)");
  args->text_options[5]->description("Wiki directory (default: wiki)");
  args->text_options[6]->description("Highest priority to generate: P1, P2 or P3");
  args->text_options[7]->description("Component to document");
  args->text_options[8]->description("Review the last N commits");
  args->text_options[9]->description("Review the commits since a date");
  args->iterations_option = sub->add_option("--iterations", args->iterations, "Passes of the loop done so far");
  const std::string name = def.name;
  sub->callback([&action, name, args] { action = [name, args] { return run_workflow(name, *args); }; });
}

void add_constitution(CLI::App& app, Action& action) {
  auto* sub = app.add_subcommand("constitution", "Write the project constitution (memory/constitution.md)");
  auto options = std::make_shared<plovet::commands::constitution::ConstitutionOptions>();
  auto principles = std::make_shared<std::string>();
  auto path = std::make_shared<std::string>();
  sub->add_option("--stage", options->stage, "Stage number to run (default: 1)");
  sub->add_flag("--defaults", options->defaults, "Use the default principles (stage 2)");
  auto* principles_option = sub->add_option("--principles", *principles, "The principles as text (stage 2)");
  auto* path_option = sub->add_option("--path", *path, "Project folder (default: the current folder)");
  sub->callback([&action, options, principles, path, principles_option, path_option] {
    if (principles_option->count() > 0) options->principles = *principles;
    if (path_option->count() > 0) options->path = *path;
    action = [options] {
      plovet::commands::constitution::run_constitution(*options);
      return 0;
    };
  });
}

}  // namespace

void register_workflow_commands(CLI::App& app, Action& action) {
  for (const auto& def : kWorkflows) add_workflow(app, def, action);
  add_constitution(app, action);
}

}  // namespace diduvoder
