// The staged workflow commands and the constitution command.

#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "plovet/base/value.hpp"
#include "plovet/commands/constitution.hpp"
#include "plovet/core/stages.hpp"
#include "plovet/core/workflow/configs/registry.hpp"

namespace diduvoder {
namespace {

using plovet::base::Value;

namespace configs = plovet::core::workflow::configs;

// The text options of the workflow commands and the context key each one fills.
struct TextOption {
  const char* option;
  const char* key;
  const char* help;
};

const TextOption kTextOptions[] = {
    {"--feature", "feature", "Feature description"},
    {"--jira", "jira", "Ticket reference"},
    {"--scope", "scope", "Analysis scope: A (whole application) or B (one concern)"},
    {"--path", "project_path", "Project path"},
    {"--analysis-dir", "analysis_dir", "Analysis directory (default: from the analysis branch)"},
    {"--wiki-dir", "wiki_dir", "Wiki directory (default: wiki)"},
    {"--priority", "priority",
     "Highest priority to generate: P1, P2 or P3 (any other value selects every stage)"},
    {"--component", "component", "Component to document"},
    {"--commits", "commits", "Review the last N commits (a positive whole number)"},
    {"--since", "since", "Review the commits since a date"},
};
constexpr size_t kTextOptionCount = std::size(kTextOptions);

// Accepts a decimal whole number from `least` up to the largest 64-bit count, rewritten in plain
// decimal ("007" -> "7"); anything else is refused with "Value <text> is not <what>", the range in
// plain words.
CLI::Validator whole_number_from(std::int64_t least, const std::string& what,
                                 const std::string& description, const std::string& name) {
  return CLI::Validator(
      [least, what](std::string& text) -> std::string {
        std::int64_t count = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, count);
        if (text.empty() || stop != end || error != std::errc() || count < least)
          return "Value " + text + " is not " + what;
        text = std::to_string(count);
        return {};
      },
      description, name);
}

// A count of commits. The scope command hands it to `git log -n` and `HEAD~`, which fail on text
// and read a negative count as "everything"; so anything else is a usage error.
const CLI::Validator kPositiveWholeNumber =
    whole_number_from(1, "a positive whole number", "POSITIVE", "PositiveWholeNumber");
// A pass count of a loop: 0 (no pass done yet) or more.
const CLI::Validator kPassCount =
    whole_number_from(0, "a whole number of 0 or more", "NONNEGATIVE", "PassCount");

// A stage number of `workflow`: a decimal whole number (the run checks it against the stages and
// meets a number out of range with its own block). Anything else, a number past every count
// included, is refused naming the value as given and the workflow's stages in words.
CLI::Validator stage_number(const std::string& workflow) {
  return CLI::Validator(
      [workflow](std::string& text) -> std::string {
        std::int64_t number = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, number);
        if (!text.empty() && stop == end && error == std::errc()) return {};
        const auto* table = configs::get_workflow(workflow);
        const std::string range =
            table == nullptr
                ? std::string("a whole number")
                : "a stage number from 1 to " + std::to_string(table->total_stages()) + " (" +
                      workflow + " has " + std::to_string(table->total_stages()) + " stages)";
        return "Value " + text + " is not a stage: --stage takes " + range;
      },
      "STAGE", "StageNumber");
}

// The parsed options of one workflow command; only the ones given are passed on.
struct WorkflowArgs {
  std::int64_t stage = 0;
  std::int64_t iterations = 0;
  std::string feature_dir;
  std::string texts[kTextOptionCount];  // values of kTextOptions, in its order
  CLI::Option* text_options[kTextOptionCount] = {};
  CLI::Option* stage_option = nullptr;
  CLI::Option* iterations_option = nullptr;
  CLI::Option* feature_dir_option = nullptr;
};

int run_workflow(const std::string& command, const WorkflowArgs& args) {
  Value context = Value::object();
  for (size_t i = 0; i < kTextOptionCount; ++i)
    if (args.text_options[i]->count() > 0) context[kTextOptions[i].key] = args.texts[i];
  if (args.iterations_option->count() > 0) context["iterations"] = args.iterations;

  std::optional<std::int64_t> stage;
  if (args.stage_option->count() > 0) stage = args.stage;
  std::optional<std::string> feature_dir;
  if (args.feature_dir_option->count() > 0) feature_dir = args.feature_dir;
  std::optional<std::string> path;
  if (context.contains("project_path")) path = context["project_path"].get<std::string>();
  plovet::core::stages::run_staged_command(command, stage, path, feature_dir, context);
  return 0;
}

void add_workflow(CLI::App& app, std::string_view name, Action& action) {
  auto* sub = app.add_subcommand(std::string(name));
  auto args = std::make_shared<WorkflowArgs>();
  args->stage_option = sub->add_option("--stage", args->stage,
                                       "Stage number to run (default: detected from the state)")
                           ->transform(stage_number(std::string(name)));
  args->feature_dir_option = sub->add_option("--feature-dir", args->feature_dir,
                                             "Feature folder (default: from the git branch)");
  for (size_t i = 0; i < kTextOptionCount; ++i) {
    args->text_options[i] =
        sub->add_option(kTextOptions[i].option, args->texts[i], kTextOptions[i].help);
    if (std::string_view(kTextOptions[i].key) == "commits")
      args->text_options[i]->transform(kPositiveWholeNumber);
  }
  args->iterations_option =
      sub->add_option("--iterations", args->iterations, "Passes of the loop done so far")
          ->transform(kPassCount);
  sub->callback([&action, name = std::string(name), args] {
    action = [name, args] { return run_workflow(name, *args); };
  });
}

void add_constitution(CLI::App& app, std::string_view name, Action& action) {
  auto* sub = app.add_subcommand(std::string(name),
                                 "Write the project constitution (memory/constitution.md)");
  auto options = std::make_shared<plovet::commands::constitution::ConstitutionOptions>();
  auto principles = std::make_shared<std::string>();
  auto path = std::make_shared<std::string>();
  sub->add_option("--stage", options->stage, "Stage number to run (default: 1)")
      ->transform(stage_number("constitution"));
  sub->add_flag("--defaults", options->defaults, "Use the default principles (stage 2)");
  auto* principles_option =
      sub->add_option("--principles", *principles, "The principles as text (stage 2)");
  auto* path_option =
      sub->add_option("--path", *path, "Project folder (default: the repository root)");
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

std::vector<Command> workflow_commands() {
  std::vector<Command> commands;
  for (const std::string_view name : configs::workflow_names())
    commands.push_back({std::string(name), add_workflow});
  commands.push_back({"constitution", add_constitution});
  return commands;
}

void describe_workflow_commands(CLI::App& app) {
  for (const std::string_view name : configs::workflow_names())
    app.get_subcommand(std::string(name))->description(configs::get_workflow(name)->description());
}

}  // namespace diduvoder
