/*
 * Implements the helper commands. create-feature makes the next feature under the repository root
 * and reports it. update-stage checks the workflow and stage id, then records progress in the wiki
 * state (deepwiki) or in a feature folder's state, turning a state-decode error into one that
 * names the file and a recovery command. list-stages prints a workflow graph or a numbered stage
 * list. Each command writes its report only after its work has succeeded.
 */
#include "plovet/commands/helper_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/stages.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"
#include "plovet/core/workflow/configs/registry.hpp"
#include "plovet/core/workflow/machine.hpp"
#include "plovet/setup/check_cmd.hpp"
#include "plovet/setup/create_feature.hpp"

namespace plovet::commands::helper_commands {

namespace fs = std::filesystem;
namespace layout = plovet::core::layout;
namespace state = plovet::core::state;
using plovet::base::Value;

namespace {

// The feature folder an update names: the one given, else the folder of the current feature
// branch.
fs::path feature_folder_for_update(const std::optional<std::string>& feature_dir) {
  // A named non-empty folder goes through the feature-folder resolution; an empty name counts as
  // none.
  if (feature_dir && !feature_dir->empty()) return state::resolve_feature_folder(*feature_dir);
  const fs::path root = core::utils::find_repo_root();
  // Otherwise the folder matching the current branch is used; a branch with none, such as main in
  // the tests, ends in ValueError.
  if (auto found = setup::check_cmd::find_feature_dir(root)) return *found;
  throw base::ValueError(
      "No feature folder matches the current branch; name it with --feature-dir=<folder>");
}

// Runs `record` (a change of the state file `state_file`); a state file that cannot be read as a
// state becomes a JsonDecodeError that names the file and ends with the RECOVERY line that the
// workflow commands print for it, so the agent sees where the fault is and how to start over.
template <class Record>
void record_or_explain(const std::string& kind, const fs::path& state_file,
                       const std::string& recovery, const Record& record) {
  try {
    // Only decode errors are rewrapped, as "<kind> state file <path> is corrupted: <reason>"
    // followed by a RECOVERY line; any other error passes unchanged.
    record();
  } catch (const base::JsonDecodeError& error) {
    throw base::JsonDecodeError(kind + " state file " + state_file.string() +
                                " is corrupted: " + error.what() + "\nRECOVERY: " + recovery);
  }
}

// The stage ids of `workflow` in the prompt store. Throws ValueError when it has none.
std::vector<std::string> stage_order_of(const std::string& workflow) {
  std::vector<std::string> order = core::prompts::get_stage_order(workflow);
  // An empty stage list is the only sign of an unknown workflow here.
  if (order.empty()) throw base::ValueError("Unknown workflow: " + workflow);
  return order;
}

}  // namespace

void run_create_feature(const std::string& description, const std::optional<std::string>& jira,
                        std::ostream& out) {
  const fs::path root = core::utils::find_repo_root();
  const auto created = setup::create_feature::create_feature(root, description, jira);
  // The reported folder is relative to the root, for example "specs/001-user-login".
  const std::string folder = std::string(layout::SPECS_DIR) + "/" + created.branch;
  out << fmt::format("Created feature {}\n", created.number);
  out << fmt::format("BRANCH: {}\n", created.branch);
  out << fmt::format("FEATURE_DIR: {}\n", folder);
  // An empty ticket is treated like none and prints no JIRA line.
  if (jira && !jira->empty()) out << fmt::format("JIRA: {}\n", *jira);
  out << fmt::format("Recorded specify at stage {} (in progress) in {}/{}\n",
                     setup::create_feature::BRANCH_STAGE_ID, folder, layout::FEATURE_STATE_FILE);
}

void run_update_stage(const UpdateStageOptions& options, std::ostream& out) {
  // The placeholder check runs first, so nothing is recorded. Each comma-separated entry of two or
  // more characters wrapped in angle brackets is refused.
  if (options.artifacts)
    for (const std::string& artifact : base::split(*options.artifacts, ","))
      if (artifact.size() >= 2 && artifact.front() == '<' && artifact.back() == '>')
        throw base::ValueError("--artifacts holds the placeholder " + artifact +
                               ": put the files you wrote in its place, relative to the feature "
                               "folder and separated by commas (--artifacts=plan.md,research.md)");
  const std::vector<std::string> order = stage_order_of(options.prompt);
  // The stage must be one of the workflow's ids in the prompt store; an id from another workflow
  // is refused too.
  if (std::find(order.begin(), order.end(), options.stage_id) == order.end())
    throw base::ValueError("Workflow " + options.prompt + " has no stage " + options.stage_id);

  if (options.prompt == "deepwiki") {
    std::optional<fs::path> dir;
    // An empty wiki folder counts as none, which selects the default wiki directory.
    if (options.wiki_dir && !options.wiki_dir->empty()) dir = *options.wiki_dir;
    const state::WikiStateManager wiki(dir);
    record_or_explain("Wiki", wiki.state_file(),
                      core::stages::corrupted_wiki_state_recovery(options.wiki_dir), [&] {
                        wiki.record_stage(options.stage_id, options.status);
                        // Completing the last stage in the order also marks the whole wiki
                        // complete; completing an earlier one does not.
                        if (options.status == "completed" && options.stage_id == order.back())
                          wiki.complete_workflow();
                      });
    out << fmt::format("Recorded deepwiki stage {} as {} in {}\n", options.stage_id, options.status,
                       wiki.state_file().string());
    return;
  }
  // Resolving the folder can throw ValueError or FileNotFoundError before anything is recorded.
  const state::FeatureStateManager feature(feature_folder_for_update(options.feature_dir));
  record_or_explain(
      "Feature", feature.state_file(),
      core::stages::corrupted_feature_state_recovery(feature.feature_dir(), options.feature_dir,
                                                     options.prompt),
      [&] {
        feature.update_prompt(options.prompt, options.stage_id, options.status);
        // The artifacts are stored under "artifacts" in the workflow's context, in the same
        // guarded step as the stage update.
        if (options.artifacts && !options.artifacts->empty())
          feature.update_prompt_context(options.prompt, {{"artifacts", *options.artifacts}});
      });
  out << fmt::format("Recorded {} stage {} as {} in {}\n", options.prompt, options.stage_id,
                     options.status, feature.state_file().string());
}

void run_list_stages(const std::string& workflow, std::ostream& out) {
  // Workflows with a table print its graph; others fall back to the prompt store's order.
  if (const auto* config = core::workflow::configs::get_workflow(workflow)) {
    out << core::workflow::machine::WorkflowStateMachine(*config).get_workflow_graph() << "\n";
    return;
  }
  const std::vector<std::string> order = stage_order_of(workflow);
  // Numbering starts at 1: "1. 01-initialize".
  for (std::size_t i = 0; i < order.size(); ++i) out << fmt::format("{}. {}\n", i + 1, order[i]);
}

}  // namespace plovet::commands::helper_commands
