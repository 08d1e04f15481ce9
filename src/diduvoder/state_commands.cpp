// create-feature, update-stage and list-stages: the commands that the printed blocks name
// besides the workflows themselves.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "plovet/commands/helper_commands.hpp"

namespace diduvoder {
namespace {

namespace helper_commands = plovet::commands::helper_commands;

// The value of `option` when it was given on the command line.
std::optional<std::string> given(const CLI::Option* option, const std::string& value) {
  // A given option yields its parsed value, even an empty one. An option that was not given yields
  // nullopt, so the helper can tell "not given" apart from an empty string.
  return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
}

void add_create_feature(CLI::App& app, std::string_view name, Action& action) {
  auto* sub = app.add_subcommand(std::string(name),
                                 "Create the next feature branch and its folder under specs/");
  // CLI11 writes the parsed values through references during parsing, after this function has
  // returned. The shared pointers keep the strings alive for the callback and the stored action.
  auto description = std::make_shared<std::string>();
  auto jira = std::make_shared<std::string>();
  sub->add_option("description", *description, "What the feature is")->required();
  auto* jira_option = sub->add_option("--jira", *jira, "Ticket reference");
  // The callback runs once parsing is done, so *jira already holds the parsed ticket. It only
  // stores the work in action, which runs later and returns 0 once run_create_feature returns.
  sub->callback([&action, description, jira, jira_option] {
    action = [description, ticket = given(jira_option, *jira)] {
      helper_commands::run_create_feature(*description, ticket);
      return 0;
    };
  });
}

void add_update_stage(CLI::App& app, std::string_view name, Action& action) {
  auto* sub = app.add_subcommand(std::string(name), "Record the progress of a workflow stage");
  // The optional paths are parsed into plain strings first and become optionals in the callback,
  // once it is known whether each option was given.
  struct Args {
    helper_commands::UpdateStageOptions options;
    std::string feature_dir, wiki_dir, artifacts;
  };
  auto args = std::make_shared<Args>();
  sub->add_option("stage-id", args->options.stage_id, "The stage id, e.g. 06-complete")->required();
  sub->add_option("--status", args->options.status, "in_progress or completed")
      ->required()
      ->check(CLI::IsMember({"in_progress", "completed"}));
  sub->add_option("--prompt", args->options.prompt, "The workflow, e.g. specify")->required();
  auto* feature_dir = sub->add_option("--feature-dir", args->feature_dir,
                                      "Feature folder (default: from the git branch)");
  auto* wiki_dir =
      sub->add_option("--wiki-dir", args->wiki_dir, "Wiki directory for deepwiki (default: wiki)");
  auto* artifacts =
      sub->add_option("--artifacts", args->artifacts, "Files the stage produced, comma-separated");
  // feature_dir, wiki_dir and artifacts are converted here and not at registration, because their
  // values only exist after parsing.
  sub->callback([&action, args, feature_dir, wiki_dir, artifacts] {
    args->options.feature_dir = given(feature_dir, args->feature_dir);
    args->options.wiki_dir = given(wiki_dir, args->wiki_dir);
    args->options.artifacts = given(artifacts, args->artifacts);
    action = [args] {
      helper_commands::run_update_stage(args->options);
      return 0;
    };
  });
}

void add_list_stages(CLI::App& app, std::string_view name, Action& action) {
  auto* sub =
      app.add_subcommand(std::string(name), "Show the stages and transitions of a workflow");
  auto workflow = std::make_shared<std::string>();
  sub->add_option("workflow", *workflow, "The workflow, e.g. plan")->required();
  sub->callback([&action, workflow] {
    action = [workflow] {
      helper_commands::run_list_stages(*workflow);
      return 0;
    };
  });
}

}  // namespace

// Each entry pairs a subcommand name with the function that registers it, and that function
// receives the name to use.
std::vector<Command> state_commands() {
  return {{"create-feature", add_create_feature},
          {"update-stage", add_update_stage},
          {"list-stages", add_list_stages}};
}

}  // namespace diduvoder
