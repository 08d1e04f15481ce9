// create-feature, update-stage and list-stages: the commands that the printed blocks name
// besides the workflows themselves.

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "commands.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"
#include "plovet/core/workflow/configs/registry.hpp"
#include "plovet/core/workflow/machine.hpp"
#include "plovet/setup/check_cmd.hpp"
#include "plovet/setup/create_feature.hpp"

namespace diduvoder {
namespace {

namespace state = plovet::core::state;

int create_feature(const std::string& description, const std::optional<std::string>& jira) {
  const auto root = plovet::core::utils::find_repo_root();
  const auto created = plovet::setup::create_feature::create_feature(root, description, jira);
  const std::string folder = "specs/" + created.branch;
  fmt::print("Created feature {}\n", created.number);
  fmt::print("BRANCH: {}\n", created.branch);
  fmt::print("FEATURE_DIR: {}\n", folder);
  if (jira && !jira->empty()) fmt::print("JIRA: {}\n", *jira);
  fmt::print("Recorded specify at stage {} (in progress) in {}/.state/state.json\n",
             plovet::setup::create_feature::BRANCH_STAGE_ID, folder);
  return 0;
}

// The feature folder an update names: --feature-dir when given, else the folder of the current
// feature branch.
std::filesystem::path feature_folder_for_update(const std::optional<std::string>& feature_dir) {
  if (feature_dir && !feature_dir->empty()) return state::resolve_feature_folder(*feature_dir);
  const auto root = plovet::core::utils::find_repo_root();
  if (auto found = plovet::setup::check_cmd::find_feature_dir(root)) return *found;
  throw plovet::base::ValueError(
      "No feature folder matches the current branch; name it with --feature-dir=<folder>");
}

int update_stage(const std::string& stage_id, const std::string& status, const std::string& prompt,
                 const std::optional<std::string>& feature_dir, const std::optional<std::string>& wiki_dir,
                 const std::optional<std::string>& artifacts) {
  const auto order = plovet::core::prompts::get_stage_order(prompt);
  if (order.empty()) throw plovet::base::ValueError("Unknown workflow: " + prompt);
  if (std::find(order.begin(), order.end(), stage_id) == order.end())
    throw plovet::base::ValueError("Workflow " + prompt + " has no stage " + stage_id);

  if (prompt == "deepwiki") {
    std::optional<std::filesystem::path> dir;
    if (wiki_dir && !wiki_dir->empty()) dir = *wiki_dir;
    const state::WikiStateManager wiki(dir);
    wiki.record_stage(stage_id, status);
    if (status == "completed" && stage_id == order.back()) wiki.complete_workflow();
    fmt::print("Recorded deepwiki stage {} as {} in {}\n", stage_id, status, wiki.state_file().string());
    return 0;
  }
  const state::FeatureStateManager feature(feature_folder_for_update(feature_dir));
  feature.update_prompt(prompt, stage_id, status);
  if (artifacts && !artifacts->empty()) feature.update_prompt_context(prompt, {{"artifacts", *artifacts}});
  fmt::print("Recorded {} stage {} as {} in {}\n", prompt, stage_id, status, feature.state_file().string());
  return 0;
}

int list_stages(const std::string& workflow) {
  const auto* config = plovet::core::workflow::configs::get_workflow(workflow);
  if (config == nullptr) {
    const auto order = plovet::core::prompts::get_stage_order(workflow);
    if (order.empty()) throw plovet::base::ValueError("Unknown workflow: " + workflow);
    // A workflow without a table (the constitution) lists its stage ids in order.
    for (size_t i = 0; i < order.size(); ++i) fmt::print("{}. {}\n", i + 1, order[i]);
    return 0;
  }
  std::cout << plovet::core::workflow::machine::WorkflowStateMachine(*config).get_workflow_graph() << "\n";
  return 0;
}

}  // namespace

void register_state_commands(CLI::App& app, Action& action) {
  {
    auto* sub = app.add_subcommand("create-feature", "Create the next feature branch and its folder under specs/");
    auto description = std::make_shared<std::string>();
    auto jira = std::make_shared<std::string>();
    sub->add_option("description", *description, "What the feature is")->required();
    auto* jira_option = sub->add_option("--jira", *jira, "Ticket reference");
    sub->callback([&action, description, jira, jira_option] {
      std::optional<std::string> ticket;
      if (jira_option->count() > 0) ticket = *jira;
      action = [description, ticket] { return create_feature(*description, ticket); };
    });
  }
  {
    auto* sub = app.add_subcommand("update-stage", "Record the progress of a workflow stage");
    struct Args {
      std::string stage_id, status, prompt, feature_dir, wiki_dir, artifacts;
    };
    auto args = std::make_shared<Args>();
    sub->add_option("stage-id", args->stage_id, "The stage id, e.g. 06-complete")->required();
    sub->add_option("--status", args->status, "in_progress or completed")
        ->required()
        ->check(CLI::IsMember({"in_progress", "completed"}));
    sub->add_option("--prompt", args->prompt, "The workflow, e.g. specify")->required();
    auto* feature_dir = sub->add_option("--feature-dir", args->feature_dir, "Feature folder (default: from the git branch)");
    auto* wiki_dir = sub->add_option("--wiki-dir", args->wiki_dir, "Wiki directory for deepwiki (default: wiki)");
    auto* artifacts = sub->add_option("--artifacts", args->artifacts, "Files the stage produced, comma-separated");
    sub->callback([&action, args, feature_dir, wiki_dir, artifacts] {
      auto given = [](CLI::Option* option, const std::string& value) {
        return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
      };
      auto fd = given(feature_dir, args->feature_dir);
      auto wd = given(wiki_dir, args->wiki_dir);
      auto art = given(artifacts, args->artifacts);
      action = [args, fd, wd, art] { return update_stage(args->stage_id, args->status, args->prompt, fd, wd, art); };
    });
  }
  {
    auto* sub = app.add_subcommand("list-stages", "Show the stages and transitions of a workflow");
    auto workflow = std::make_shared<std::string>();
    sub->add_option("workflow", *workflow, "The workflow, e.g. plan")->required();
    sub->callback([&action, workflow] { action = [workflow] { return list_stages(*workflow); }; });
  }
}

}  // namespace diduvoder
