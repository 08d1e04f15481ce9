/*
 * Builds the `specify` workflow table once and hands every caller the same instance. The first
 * three stages spell out their fields inline because they run before any feature folder exists. Of
 * those, only stage 3 has a guard (requires_feature) and is marked to create the folder. Stages 4
 * to 6 come from the shared feature-stage helpers, and default transitions chain 01 through 06.
 */
#include "plovet/core/workflow/configs/specify.hpp"

#include <string>
#include <utility>
#include <vector>

#include "plovet/core/workflow/configs/feature_stages.hpp"
#include "plovet/core/workflow/guards.hpp"

namespace plovet::core::workflow::configs::specify {

namespace {

namespace defs = plovet::core::workflow::definitions;
namespace guards = plovet::core::workflow::guards;

using defs::StageDefinition;
using defs::WorkflowFields;
using feature_stages::feature_stage;
using feature_stages::final_feature_stage;

}  // namespace

const WorkflowConfig& SPECIFY_WORKFLOW() {
  // A function-local static is initialised on the first call, and the WorkflowConfig constructor
  // validates the table there. So an unknown initial stage or transition target throws from that
  // first call, and if it throws, the next call tries the initialisation again.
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
              final_feature_stage(6, "06-complete", "Complete"),
          },
      .description = "Create feature specifications through structured stages",
  });
  // The reference is to the static and stays valid for the rest of the program.
  return table;
}

}  // namespace plovet::core::workflow::configs::specify
