#include "plovet/core/workflow/configs/specify.hpp"

#include <string>
#include <utility>
#include <vector>

#include "plovet/core/workflow/guards.hpp"

namespace plovet::core::workflow::configs::specify {

namespace {

namespace defs = plovet::core::workflow::definitions;
namespace guards = plovet::core::workflow::guards;

using defs::Guard;
using defs::StageDefinition;
using defs::WorkflowFields;

// The feature folder and its state file must exist; a new list for every stage.
std::vector<Guard> folder_and_state_guards() {
  return {guards::requires_folder_exists(), guards::requires_state_exists()};
}

// A stage that works inside the feature folder and leads on to `next_id`.
StageDefinition feature_stage(int stage_num, const std::string& id, std::string title, std::string next_id) {
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .guards = folder_and_state_guards(),
          .next_states = {{"default", std::move(next_id)}},
          .requires_folder = true};
}

}  // namespace

const WorkflowConfig& SPECIFY_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "specify",
      .initial_stage = "01-initialization",
      .stages =
          {
              StageDefinition{.id = "01-initialization",
                              .stage_num = 1,
                              .fragment = "01-initialization",
                              .title = "Initialization",
                              .next_states = {{"default", "02-input-collection"}},
                              .requires_folder = false},
              StageDefinition{.id = "02-input-collection",
                              .stage_num = 2,
                              .fragment = "02-input-collection",
                              .title = "Input Collection",
                              .next_states = {{"default", "03-branch-setup"}},
                              .requires_folder = false},
              // Creates the feature branch and folder, so it needs the feature description.
              StageDefinition{.id = "03-branch-setup",
                              .stage_num = 3,
                              .fragment = "03-branch-setup",
                              .title = "Branch Setup",
                              .guards = {guards::requires_feature()},
                              .next_states = {{"default", "04-generate-spec"}},
                              .requires_folder = false,
                              .creates_folder = true},
              feature_stage(4, "04-generate-spec", "Generate Specification", "05-validate-spec"),
              feature_stage(5, "05-validate-spec", "Validate Specification", "06-complete"),
              StageDefinition{.id = "06-complete",
                              .stage_num = 6,
                              .fragment = "06-complete",
                              .title = "Complete",
                              .guards = folder_and_state_guards(),
                              .requires_folder = true,
                              .is_terminal = true},
          },
      .description = "Create feature specifications through structured stages",
  });
  return table;
}

}  // namespace plovet::core::workflow::configs::specify
